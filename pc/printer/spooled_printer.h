#pragma once
// A printer that gathers each job's bytes and hands the finished job to another program, the
// system's print spooler, which can take seconds.
#include <string>
#include <string_view>
#include <utility>

#include "pc/devices.h"

namespace pc {

class SpooledPrinter : public PrinterSink {
  public:
    void write(std::string_view bytes) override { job_.append(bytes); }
    bool job_waits() const override { return true; }

  protected:
    // The bytes of the job finished; the next begins empty.
    std::string take_job() { return std::exchange(job_, {}); }

  private:
    std::string job_;
};

}  // namespace pc
