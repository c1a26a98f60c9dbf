// A stream-style logger that composes one line at a time and hands each
// finished line to the Android log under the tag "vistrel":
//   aout << "Set tracked position for " << id << aendl;
// Every global stream is created disabled; a disabled stream ignores every
// insertion and writes nothing.
#ifndef VISTREL_FOUNDATION_ANDROID_LOG_STREAM_H_
#define VISTREL_FOUNDATION_ANDROID_LOG_STREAM_H_

#include <string>

namespace vistrel {

class AndroidLogStream;

// Acts on a stream when inserted into it.
class AndroidLogTrigger {
 public:
  virtual void Trig(AndroidLogStream* stream) const = 0;
  virtual ~AndroidLogTrigger() {}
};

class AndroidLogStream {
 public:
  AndroidLogStream(int priority, bool enabled);
  ~AndroidLogStream();
  AndroidLogStream(const AndroidLogStream&) = delete;
  AndroidLogStream& operator=(const AndroidLogStream&) = delete;

  AndroidLogStream& operator<<(const char* text);
  AndroidLogStream& operator<<(const std::string& text);
  AndroidLogStream& operator<<(bool value);
  AndroidLogStream& operator<<(unsigned char value);
  AndroidLogStream& operator<<(unsigned int value);
  AndroidLogStream& operator<<(char value);
  AndroidLogStream& operator<<(int value);
  AndroidLogStream& operator<<(long value);
  AndroidLogStream& operator<<(long long value);
  AndroidLogStream& operator<<(float value);
  AndroidLogStream& operator<<(double value);
  // Acts on disabled streams too (their writes then do nothing).
  AndroidLogStream& operator<<(const AndroidLogTrigger& trigger);

  // Appends text; a line longer than 200 characters is written at once.
  void AppendBufferToLine(const char* text);
  // Sends the line (a single space when empty), then restarts it.
  void WriteLog();
  // WriteLog only when something follows the indentation prefix.
  void MaybeWriteLog();
  // Restarts the line with the indentation prefix (2 spaces per level).
  void Forget();
  // Pads with spaces to a multiple of width (1 when width < 1).
  void AlignTo(int width);
  void IncreaseIndentation() { ++indentation_; }
  void DecreaseIndentation() { --indentation_; }
  void SetFloatFormat(const char* format);

  int priority() const { return priority_; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }
  const std::string& line() const { return line_; }
  int indentation() const { return indentation_; }
  const char* float_format() const { return float_format_; }

 private:
  void AppendNumber(const char* format, ...);

  int priority_;
  bool enabled_;
  char float_format_[16];
  char number_buffer_[128];
  std::string line_;
  int indentation_;
};

class EndlineTrigger : public AndroidLogTrigger {
 public:
  void Trig(AndroidLogStream* stream) const override;
};

class ForgetTrigger : public AndroidLogTrigger {
 public:
  void Trig(AndroidLogStream* stream) const override;
};

class IndentTrigger : public AndroidLogTrigger {
 public:
  void Trig(AndroidLogStream* stream) const override;
};

class UnindentTrigger : public AndroidLogTrigger {
 public:
  void Trig(AndroidLogStream* stream) const override;
};

class TabTrigger : public AndroidLogTrigger {
 public:
  explicit TabTrigger(int width) : width_(width) {}
  void Trig(AndroidLogStream* stream) const override;

 private:
  int width_;
};

class FloatFormatTrigger : public AndroidLogTrigger {
 public:
  explicit FloatFormatTrigger(const char* format) : format_(format) {}
  void Trig(AndroidLogStream* stream) const override;

 private:
  const char* format_;
};

extern AndroidLogStream aout_v;  // verbose (2)
extern AndroidLogStream aout_d;  // debug (3)
extern AndroidLogStream aout;    // info (4)
extern AndroidLogStream aout_w;  // warning (5)
extern AndroidLogStream aout_e;  // error (6)
extern const EndlineTrigger aendl;
extern const ForgetTrigger aforget;
extern const IndentTrigger aindent;
extern const UnindentTrigger aoutdent;

}  // namespace vistrel

#endif  // VISTREL_FOUNDATION_ANDROID_LOG_STREAM_H_
