/*
 * Composes log text in a buffer per stream and passes it on a line at a time. Inserting a value
 * into an enabled stream formats it and appends it through AppendBufferToLine, which writes the
 * line out once it grows too long. Triggers call back into the stream instead, to end, discard,
 * indent or pad the line or change the float format. Indentation and float format persist from
 * line to line.
 */
#include "foundation/android_log_stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/log_sink.h"

namespace vistrel {
namespace {
const char kTag[] = "vistrel";
const size_t kFlushLength = 200;
}  // namespace

AndroidLogStream aout_v(platform::kLogVerbose, false);
AndroidLogStream aout_d(platform::kLogDebug, false);
AndroidLogStream aout(platform::kLogInfo, false);
AndroidLogStream aout_w(platform::kLogWarn, false);
AndroidLogStream aout_e(platform::kLogError, false);
const EndlineTrigger aendl;
const ForgetTrigger aforget;
const IndentTrigger aindent;
const UnindentTrigger aoutdent;

AndroidLogStream::AndroidLogStream(int priority, bool enabled)
    : priority_(priority), enabled_(enabled), indentation_(0) {
  std::strcpy(float_format_, "%.3f");
  number_buffer_[0] = '\0';
  line_.reserve(16);
}

AndroidLogStream::~AndroidLogStream() {}

// Output beyond 127 characters is cut off, since vsnprintf stops at the size of number_buffer_ and
// still terminates the string.
void AndroidLogStream::AppendNumber(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(number_buffer_, sizeof(number_buffer_), format, args);
  va_end(args);
  AppendBufferToLine(number_buffer_);
}

AndroidLogStream& AndroidLogStream::operator<<(const char* text) {
  if (enabled_) AppendBufferToLine(text ? text : "(null)");
  return *this;
}

AndroidLogStream& AndroidLogStream::operator<<(const std::string& text) {
  if (enabled_) AppendBufferToLine(text.c_str());
  return *this;
}

AndroidLogStream& AndroidLogStream::operator<<(bool value) {
  if (enabled_) AppendBufferToLine(value ? "true" : "false");
  return *this;
}

// Goes through unsigned int to print a number: the value 65 gives 65 here, but A from the char
// overload.
AndroidLogStream& AndroidLogStream::operator<<(unsigned char value) {
  return *this << static_cast<unsigned int>(value);
}

AndroidLogStream& AndroidLogStream::operator<<(unsigned int value) {
  if (enabled_) AppendNumber("%u", value);
  return *this;
}

AndroidLogStream& AndroidLogStream::operator<<(char value) {
  if (enabled_) AppendNumber("%c", value);
  return *this;
}

AndroidLogStream& AndroidLogStream::operator<<(int value) {
  if (enabled_) AppendNumber("%d", value);
  return *this;
}

AndroidLogStream& AndroidLogStream::operator<<(long value) {
  if (enabled_) AppendNumber("%ld", value);
  return *this;
}

AndroidLogStream& AndroidLogStream::operator<<(long long value) {
  if (enabled_) AppendNumber("%lli", value);
  return *this;
}

AndroidLogStream& AndroidLogStream::operator<<(float value) {
  return *this << static_cast<double>(value);
}

AndroidLogStream& AndroidLogStream::operator<<(double value) {
  if (enabled_) {
    // The format is ours (set through SetFloatFormat), never caller text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(number_buffer_, sizeof(number_buffer_), float_format_, value);
#pragma GCC diagnostic pop
    AppendBufferToLine(number_buffer_);
  }
  return *this;
}

AndroidLogStream& AndroidLogStream::operator<<(const AndroidLogTrigger& trigger) {
  trigger.Trig(this);
  return *this;
}

void AndroidLogStream::AppendBufferToLine(const char* text) {
  line_ += text;
  // The test follows the append, so one piece of text is not split: 190 characters plus 50 go out
  // as one line of 240, while exactly 200 stay pending.
  if (line_.size() > kFlushLength) WriteLog();
}

void AndroidLogStream::WriteLog() {
  if (!enabled_) return;
  platform::LogWrite(priority_, kTag, line_.empty() ? " " : line_.c_str());
  line_.clear();
  Forget();
}

void AndroidLogStream::MaybeWriteLog() {
  // Signed arithmetic, because indentation can drop below zero; compared as size_t, a negative
  // prefix would become huge.
  const long prefix = 2L * indentation_;
  if (static_cast<long>(line_.size()) > prefix) WriteLog();
}

void AndroidLogStream::Forget() {
  line_.clear();
  if (indentation_ > 0) line_.append(2 * static_cast<size_t>(indentation_), ' ');
}

void AndroidLogStream::AlignTo(int width) {
  const size_t n = width < 1 ? 1 : static_cast<size_t>(width);
  // The indentation prefix counts towards the column. With width 8, a line of 13 characters leaves
  // rest 5 and gains 3 spaces; one of 16 gains none.
  const size_t rest = line_.size() % n;
  if (rest != 0) line_.append(n - rest, ' ');
}

void AndroidLogStream::SetFloatFormat(const char* format) {
  std::strncpy(float_format_, format ? format : "%.3f", sizeof(float_format_) - 1);
  // strncpy adds no terminator when the source fills all 15 copied characters.
  float_format_[sizeof(float_format_) - 1] = '\0';
}

void EndlineTrigger::Trig(AndroidLogStream* stream) const { stream->WriteLog(); }

void ForgetTrigger::Trig(AndroidLogStream* stream) const { stream->Forget(); }

void IndentTrigger::Trig(AndroidLogStream* stream) const {
  // The pending line must go out before the level changes, because MaybeWriteLog measures the
  // prefix with the current level; Forget then builds the new prefix.
  stream->MaybeWriteLog();
  stream->IncreaseIndentation();
  stream->Forget();
}

void UnindentTrigger::Trig(AndroidLogStream* stream) const {
  stream->MaybeWriteLog();
  stream->DecreaseIndentation();
  stream->Forget();
}

void TabTrigger::Trig(AndroidLogStream* stream) const { stream->AlignTo(width_); }

void FloatFormatTrigger::Trig(AndroidLogStream* stream) const {
  stream->SetFloatFormat(format_);
}

}  // namespace vistrel
