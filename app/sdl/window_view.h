#pragma once
// The window and what it shows: the emulated picture at 4:3 in the largest
// rectangle that fits, black bars beside or above it. Only the picture's
// rows that changed go to the renderer, and it does the rest:
//   - a GPU renderer gets the picture at its own size (320 x 200 in mode
//     13h) and scales it "sharp": first by the largest whole factor per
//     axis that fits (nearest neighbour, so each emulated pixel stays a
//     crisp block) into a texture of its own, then linear to the
//     rectangle, which only blends the edges between blocks;
//   - the software renderer, which keeps what it drew, gets each row
//     already scaled across (SharpScaler) and copies it unscaled into each
//     window row that shows it, so a frame in which only the status strip
//     changed costs only the strip, and a palette fade costs a copy of
//     the window, not a stretch.
// Presenting is left to the caller, who knows the display's pace.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/runner/screen_capture.h"
#include "app/runner/sharp_scaler.h"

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

    // The picture changed in rows first..last (all rows count as changed
    // when its size changed). It must stay alive until the next Show: the
    // view takes its rows again after a resize.
    void Show(const runner::Picture& picture, int first_row, int last_row);
    // The window was resized or uncovered: draw everything again.
    void Invalidate() {
        layout_stale_ = true;
        whole_scene_ = true;
        blocks_stale_ = true;
    }
    // The renderer lost its textures (a GPU device reset): the next Show
    // must bring the whole picture again.
    void TexturesLost();
    // True when the window shows something other than the last Show.
    bool Dirty() const { return dirty_ || layout_stale_; }
    void Present();

    // The scene as the renderer draws it (window size, 0x00RRGGBB), read
    // back without presenting; and where the picture lies in it.
    bool ReadBack(std::vector<std::uint32_t>& pixels, int& width, int& height);
    SDL_Rect PictureRect() const { return rect_; }
    SDL_Window* Window() const { return window_; }
    // The renderer SDL chose, e.g. "opengl" or "software".
    const char* RendererName() const { return renderer_name_.c_str(); }

private:
    void Layout();
    void DrawScene();
    // Picture rows [first, end) into the picture texture.
    void Upload(int first, int end);
    // Picture rows [first, end) into their rows of the picture's rectangle.
    void CopyRows(int first, int end);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    // The emulated picture at its own size; for the software renderer
    // scaled across to the rectangle's width.
    SDL_Texture* picture_ = nullptr;
    const runner::Picture* source_ = nullptr;
    runner::SharpScaler across_;
    SDL_Texture* blocks_ = nullptr;   // enlarged by whole factors (GPU renderers)
    std::string renderer_name_;
    int picture_width_ = 0;
    int picture_height_ = 0;
    SDL_Rect rect_{0, 0, 0, 0};
    int output_width_ = 0;
    int output_height_ = 0;
    int window_width_ = 0;
    int window_height_ = 0;
    bool fullscreen_ = false;
    bool layout_stale_ = true;
    bool dirty_ = true;
    // The software renderer draws into the window's own image, which keeps
    // what it showed: there only the changed rows need drawing again.
    bool keeps_frame_ = false;
    bool targets_ = false;  // the renderer can draw into a texture
    bool whole_scene_ = true;
    bool blocks_stale_ = true;  // blocks_ does not hold the picture yet
    int changed_first_ = 0;  // picture rows changed since the last present
    int changed_end_ = 0;
};

// The largest 4:3 rectangle centred in an output of this size.
SDL_Rect FourThreeRect(int output_width, int output_height);

}  // namespace sdl_front
