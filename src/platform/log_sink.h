// The Android log as the library sees it: one call per finished line, with
// the priority, the tag and the text. On Android it is __android_log_write;
// elsewhere the line goes to a replaceable sink (standard error by default).
#ifndef VISTREL_PLATFORM_LOG_SINK_H_
#define VISTREL_PLATFORM_LOG_SINK_H_

namespace vistrel {
namespace platform {

// Android log priorities as the log stream uses them.
enum LogPriority {
  kLogVerbose = 2,
  kLogDebug = 3,
  kLogInfo = 4,
  kLogWarn = 5,
  kLogError = 6,
};

using LogSink = void (*)(int priority, const char* tag, const char* text, void* context);

// Sends one line. Returns what the Android log call would (1 when written).
int LogWrite(int priority, const char* tag, const char* text);

// Replaces the sink (off Android only); a null sink restores standard error.
// Returns the previous sink and its context through the out parameters when
// they are not null.
void SetLogSink(LogSink sink, void* context, LogSink* previous = nullptr,
                void** previous_context = nullptr);

}  // namespace platform
}  // namespace vistrel

#endif  // VISTREL_PLATFORM_LOG_SINK_H_
