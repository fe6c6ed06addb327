#pragma once
// The window and what it shows: the emulated picture at 4:3 in the largest
// rectangle that fits, black bars beside or above it, scaled sharp
// (SharpScaler) into a texture of the rectangle's own size, so the
// renderer only copies it. Only changed rows are scaled again; presenting
// is left to the caller, who knows the display's pace.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/runner/screen_capture.h"
#include "app/sdl/sharp_scaler.h"

namespace sdl_front {

class WindowView {
public:
    WindowView() = default;
    ~WindowView();
    WindowView(const WindowView&) = delete;
    WindowView& operator=(const WindowView&) = delete;

    // The video subsystem must be initialised.
    bool Open(const std::string& title, int width, int height, bool fullscreen, std::string& error);
    void SetTitle(const std::string& title);
    // Full screen (desktop resolution) and back to the window's last size.
    void ToggleFullscreen();
    bool Fullscreen() const { return fullscreen_; }

    // The picture changed in rows first..last; it must stay alive until
    // the next Show (the view scales from it again after a resize).
    void Show(const runner::Picture& picture, int first_row, int last_row);
    // The window was resized or uncovered: draw everything again.
    void Invalidate() {
        layout_stale_ = true;
        whole_scene_ = true;
    }
    // True when the window shows something other than the last Show.
    bool Dirty() const { return dirty_ || layout_stale_; }
    void Present();

    // The scene as the renderer draws it (window size, 0x00RRGGBB), read
    // back without presenting; and where the picture lies in it.
    bool ReadBack(std::vector<std::uint32_t>& pixels, int& width, int& height);
    SDL_Rect PictureRect() const { return rect_; }
    SDL_Window* Window() const { return window_; }
    const char* RendererName() const { return renderer_name_.c_str(); }

private:
    void Layout();
    void ScaleIntoTexture(int first_out_row, int end_out_row);
    void DrawScene();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::string renderer_name_;
    SharpScaler scaler_;
    const runner::Picture* picture_ = nullptr;
    SDL_Rect rect_{0, 0, 0, 0};
    int output_width_ = 0;
    int output_height_ = 0;
    int window_width_ = 0;
    int window_height_ = 0;
    bool fullscreen_ = false;
    bool layout_stale_ = true;
    bool dirty_ = true;
    // The software renderer draws into the window's own image, which keeps
    // what it showed: there only the changed rows need copying again.
    bool keeps_frame_ = false;
    bool whole_scene_ = true;
    int changed_first_ = 0;  // texture rows changed since the last present
    int changed_end_ = 0;
};

// The largest 4:3 rectangle centred in an output of this size.
SDL_Rect FourThreeRect(int output_width, int output_height);

}  // namespace sdl_front
