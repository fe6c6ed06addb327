/*
 * Holds one process-wide recorder factory; until a program installs one, MakeVideoCapture gives
 * null.
 */
#include "app/runner/video_capture.h"

namespace runner {

namespace {
VideoCaptureMaker installed_maker = nullptr;
}  // namespace

void SetVideoCaptureMaker(VideoCaptureMaker maker) { installed_maker = maker; }

std::unique_ptr<VideoCapture> MakeVideoCapture() { return installed_maker ? installed_maker() : nullptr; }

}  // namespace runner
