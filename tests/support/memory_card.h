#pragma once
// A kept card in memory, for the tests: what it holds is a string of the test's own, and a
// flag the test sets makes every change fail as a full disk would.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "card/card_session.h"

namespace testing_support {

struct MemoryStore : card::CardStore {
    explicit MemoryStore(std::string* held, bool* failing = nullptr) : text(held), fail(failing) {}
    std::string* text;
    bool* fail;

    std::string read(std::string& out) override {
        out = *text;
        return {};
    }
    card::StoreChange append(const std::function<std::string(std::string_view)>& more) override {
        if (fail && *fail) return {"No space left on device"};
        text->append(more(*text));
        return {};
    }
    card::StoreChange replace(
        const std::function<std::optional<std::string>(std::string_view)>& change,
        std::string* written) override {
        if (fail && *fail) return {"No space left on device"};
        if (auto next = change(*text)) {
            *text = *next;
            if (written) *written = *text;
        }
        return {};
    }
};

}  // namespace testing_support
