// Captures what the platform log receives while alive, optionally with one
// log stream enabled for that time.
#ifndef VISTREL_TESTS_SUPPORT_CAPTURED_LOG_H_
#define VISTREL_TESTS_SUPPORT_CAPTURED_LOG_H_

#include <string>
#include <vector>

#include "foundation/android_log_stream.h"
#include "platform/log_sink.h"

namespace vistrel_test {

struct LogLine {
  int priority;
  std::string tag;
  std::string text;
};

class CapturedLog {
 public:
  explicit CapturedLog(vistrel::AndroidLogStream* enable = nullptr)
      : stream_(enable), was_enabled_(enable != nullptr && enable->enabled()) {
    // Installed in the body, once previous_ and lines_ are initialised, because the old sink is
    // saved into previous_ here and lines may arrive from now on. The context is this object's
    // address, so the object has to stay where it is.
    vistrel::platform::SetLogSink(&Capture, this, &previous_,
                                  &previous_context_);
    if (stream_ != nullptr) stream_->set_enabled(true);
  }
  // Undoes the constructor's two steps in reverse. Captures must nest: an inner one has to end
  // first, as it puts back a sink whose context is the outer one.
  ~CapturedLog() {
    if (stream_ != nullptr) stream_->set_enabled(was_enabled_);
    vistrel::platform::SetLogSink(previous_, previous_context_);
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  const std::vector<LogLine>& lines() const { return lines_; }
  // Every line as "PRIORITY TEXT".
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const LogLine& line : lines_) {
      out.push_back(std::to_string(line.priority) + " " + line.text);
    }
    return out;
  }

 private:
  // Static so that it fits a plain function pointer; the object comes back through self. The
  // strings copy tag and text.
  static void Capture(int priority, const char* tag, const char* text,
                      void* self) {
    static_cast<CapturedLog*>(self)->lines_.push_back(
        LogLine{priority, tag, text});
  }

  vistrel::AndroidLogStream* stream_;
  bool was_enabled_;
  std::vector<LogLine> lines_;
  vistrel::platform::LogSink previous_ = nullptr;
  void* previous_context_ = nullptr;
};

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_SUPPORT_CAPTURED_LOG_H_
