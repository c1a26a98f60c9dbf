/*
 * Off Android, one mutex guards both the line being written and any swap of sink and context, so a
 * sink never runs with another's context.
 */
#include "platform/log_sink.h"

#include <cstdio>
#include <mutex>

#if defined(__ANDROID__)
#include <android/log.h>
#endif

namespace vistrel {
namespace platform {
namespace {

void StandardErrorSink(int priority, const char* tag, const char* text, void*) {
  static const char kLetters[] = "??VDIWEF";
  // The priority indexes the letters directly: 4 gives I, and anything outside 2 to 7 gives ?.
  const char letter = (priority >= 2 && priority <= 7) ? kLetters[priority] : '?';
  std::fprintf(stderr, "%c/%s: %s\n", letter, tag, text);
}

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}
LogSink g_sink = &StandardErrorSink;
void* g_context = nullptr;

}  // namespace

int LogWrite(int priority, const char* tag, const char* text) {
#if defined(__ANDROID__)
  return __android_log_write(priority, tag, text);
#else
  std::lock_guard<std::mutex> lock(SinkMutex());
  // The lock is still held here, so a sink must not call LogWrite or SetLogSink.
  g_sink(priority, tag, text, g_context);
  return 1;
#endif
}

void SetLogSink(LogSink sink, void* context, LogSink* previous, void** previous_context) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (previous) *previous = g_sink;
  if (previous_context) *previous_context = g_context;
  g_sink = sink ? sink : &StandardErrorSink;
  // A context passed with a null sink is dropped.
  g_context = sink ? context : nullptr;
}

}  // namespace platform
}  // namespace vistrel
