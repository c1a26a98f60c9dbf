// The patch correlation that separates a target seen from one not seen.
#ifndef VISTREL_TRACKING_CORRELATION_THRESHOLD_H_
#define VISTREL_TRACKING_CORRELATION_THRESHOLD_H_

namespace vistrel {
namespace client_vision {

// A tracked target's correlation below this counts as low; a detector's
// match, and a guess the tracker applies, must correlate above it.
constexpr float kMinCorrelation = 0.4f;

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_CORRELATION_THRESHOLD_H_
