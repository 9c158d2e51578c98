#include "platform/RunningMark.h"

namespace h8::platform {

RunningMark::RunningMark(const std::string& /*program*/, const std::filesystem::path& /*folder*/) {}

RunningMark::~RunningMark() = default;

}  // namespace h8::platform
