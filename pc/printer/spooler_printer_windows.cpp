/*
 * Sends a finished job to the default Windows printer as one RAW document, or keeps it in the
 * fallback file. finish_job takes the gathered bytes, lets the interrupts answer once, then passes
 * the result of raw_printer_bytes to spool. An empty string from spool means success; any other
 * text is the reason handed to keep_in_fallback. The fallback file gets the UTF-8 form from
 * sheet_text, not the RAW bytes.
 */
#include <windows.h>
#include <winspool.h>

#include <vector>

#include "pc/files/append_file.h"
#include "pc/printer/file_printer.h"
#include "pc/printer/sheet_text.h"
#include "pc/printer/system_spooler.h"
#include "pc/printer/windows_printer.h"
#include "pc/utf8.h"

namespace pc {
namespace {

// wchar_t holds one UTF-16 unit on Windows, so the units are copied one for one, surrogate pairs
// included.
std::wstring wide(std::string_view utf8) {
    const std::u16string u = utf16_from_utf8(utf8);
    return std::wstring(u.begin(), u.end());
}

std::string narrow(const wchar_t* text) {
    return utf8_from_utf16(reinterpret_cast<const char16_t*>(text));
}

// The system's words for an error, without the line end and full stop it ends with.
std::string system_error(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the call stores a new buffer's address in `text`, hence the cast of its
    // address and the LocalFree below. When it fails, `text` stays null and the code is shown as a
    // number, such as "error 5".
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = text ? narrow(text) : "";
    if (text) LocalFree(text);
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "error " + std::to_string(code) : out;
}

struct PrinterHandle {
    HANDLE h = nullptr;
    ~PrinterHandle() {
        if (h) ClosePrinter(h);
    }
};

// Hands the bytes to the named printer as one RAW document: empty when the spooler has them,
// otherwise why not.
std::string spool(const std::wstring& printer, const std::wstring& document,
                  std::string_view bytes) {
    PrinterHandle p;
    std::wstring name = printer;
    if (!OpenPrinterW(name.data(), &p.h, nullptr))
        return "The printer " + narrow(printer.c_str()) +
               " cannot be opened: " + system_error(GetLastError());
    std::wstring doc = document;
    wchar_t raw[] = L"RAW";
    DOC_INFO_1W info{doc.data(), nullptr, raw};
    if (StartDocPrinterW(p.h, 1, reinterpret_cast<BYTE*>(&info)) == 0)
        return "The printer refused the sheet: " + system_error(GetLastError());
    std::string why;
    if (!StartPagePrinter(p.h)) why = system_error(GetLastError());
    // WritePrinter may take less than it is offered: of 1000 bytes with 400 written, the last 600
    // go round again. A success that wrote nothing counts as a failure, or the loop would never
    // end.
    while (why.empty() && !bytes.empty()) {
        DWORD written = 0;
        if (!WritePrinter(p.h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                          &written) ||
            written == 0) {
            why = system_error(GetLastError());
            break;
        }
        bytes.remove_prefix(written);
    }
    if (why.empty() && !EndPagePrinter(p.h)) why = system_error(GetLastError());
    if (!why.empty()) {
        // A document left half written is taken back rather than printed.
        AbortPrinter(p.h);
        return "The printer refused the sheet: " + why;
    }
    if (!EndDocPrinter(p.h))
        return "The printer refused the sheet: " + system_error(GetLastError());
    return "";
}

}  // namespace

std::string raw_printer_bytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') {
            // CR LF is consumed as a pair so that it gives one line end, not two: "A\rB\r\nC\n"
            // becomes "A\r\nB\r\nC\r\n".
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else if (c == '\f' || c >= 0x20) {
            out += static_cast<char>(c);
        } else {
            out += '?';
        }
    }
    return out;
}

PrintOutcome WindowsSpoolerPrinter::finish_job(const JobInterrupts& interrupts) {
    const std::string job = take_job();
    try {
        if (interrupts.answer) interrupts.answer();
    } catch (...) {
        // The program is ending before the spooler had the sheet: a copy is kept.
        if (!fallback_path_.empty()) append_to_file(fallback_path_, sheet_text(job));
        throw;
    }
    std::string why;
    DWORD size = 0;
    // The first call only asks for the length, terminating null included; zero means there is no
    // name to fetch.
    GetDefaultPrinterW(nullptr, &size);
    std::vector<wchar_t> name(size + 1);
    if (size == 0 || !GetDefaultPrinterW(name.data(), &size)) {
        why = "No default printer here";
    } else {
        why = spool(name.data(), wide(document_), raw_printer_bytes(job));
        if (why.empty()) return {true, "the printer", ""};
    }
    return keep_in_fallback(fallback_path_, sheet_text(job), std::move(why));
}

std::unique_ptr<PrinterSink> system_spooler(const Settings&, std::string_view program,
                                            std::string fallback) {
    return std::make_unique<WindowsSpoolerPrinter>(std::string(program) + " order sheet",
                                                   std::move(fallback));
}

}  // namespace pc
