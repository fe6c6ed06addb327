/*
 * Draws the emulated picture at 4:3 in an SDL window. Show uploads changed rows into the picture
 * texture and widens the band of changed rows; Present runs DrawScene, which first calls Layout
 * when the output or picture size changed, then draws and resets the change state. Layout rebuilds
 * textures and uploads every row, so Show uploads nothing while a layout is pending. The software
 * renderer gets rows pre-scaled across and copies only changed rows; other renderers redraw the
 * whole rectangle, through blocks_ when they can draw into textures.
 */
#include "app/sdl/window_view.h"

#include <algorithm>
#include <cstring>

namespace sdl_front {

// Compares w:h with 4:3 by cross-multiplying in long. Example: 1920x1080 gives 5760 > 4320, so the
// output is wider: width 1080*4/3 = 1440, x = (1920-1440)/2 = 240.
SDL_Rect FourThreeRect(int w, int h) {
    SDL_Rect r{0, 0, w, h};
    if (static_cast<long>(w) * 3 > static_cast<long>(h) * 4) {
        r.w = static_cast<int>(static_cast<long>(h) * 4 / 3);
        r.x = (w - r.w) / 2;
    } else {
        r.h = static_cast<int>(static_cast<long>(w) * 3 / 4);
        r.y = (h - r.h) / 2;
    }
    // A tiny output such as 1x1, where 1*3/4 is 0, still gets a one-pixel rectangle.
    r.w = std::max(r.w, 1);
    r.h = std::max(r.h, 1);
    return r;
}

namespace {

// A GL that rasterises on the CPU (Mesa's llvmpipe and softpipe, a machine
// without a graphics chip, an X server in memory) draws the whole window
// for every present; SDL's own software renderer draws only what changed.
bool GlOnTheCpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    // Only renderers named opengl are examined; a missing glGetString or renderer name counts as
    // not on the CPU, so the first renderer stays.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string) return false;
    constexpr unsigned int kGlRenderer = 0x1F01;
    const auto* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
    return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "Software Rasterizer"));
}

}  // namespace

WindowView::~WindowView() {
    if (blocks_) SDL_DestroyTexture(blocks_);
    if (picture_) SDL_DestroyTexture(picture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

bool WindowView::Open(const std::string& title, int width, int height, bool fullscreen, std::string& error) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    window_width_ = width;
    window_height_ = height;
    fullscreen_ = fullscreen;
    // No vsync: the emulated machine's clock sets the pace, not the display.
    // The software renderer draws straight into the window's shared-memory
    // image, not through a GL texture that a software GL would draw again.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // SDL picks the renderer first with no flags; if no render driver was asked for through
    // SDL_HINT_RENDER_DRIVER and the result is a GL drawn on the CPU, it is replaced by the
    // software renderer, whose kept frame lets only changed rows be redrawn.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (renderer_ && !(asked && *asked) && GlOnTheCpu(renderer_)) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    SDL_RendererInfo info;
    // keeps_frame_ selects the row-copy path and targets_ the two-step scaling through blocks_; if
    // the info call fails both stay false and the picture is stretched to the rectangle in one
    // copy.
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        renderer_name_ = info.name;
        keeps_frame_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    }
    layout_stale_ = true;
    return true;
}

void WindowView::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

// The windowed size is saved on the way into full screen and restored on the way out; a window
// opened full screen returns to the size given to Open.
void WindowView::ToggleFullscreen() {
    if (fullscreen_) {
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowSize(window_, window_width_, window_height_);
    } else {
        SDL_GetWindowSize(window_, &window_width_, &window_height_);
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    fullscreen_ = !fullscreen_;
    layout_stale_ = true;
}

void WindowView::Layout() {
    layout_stale_ = false;
    dirty_ = true;
    whole_scene_ = true;
    blocks_stale_ = true;
    int w = 0, h = 0;
    // The output size is in pixels, which with high-DPI windows can exceed the window's size; a
    // failed or zero size keeps the previous rectangle.
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return;
    output_width_ = w;
    output_height_ = h;
    rect_ = FourThreeRect(w, h);
    if (!source_ || picture_width_ <= 0) return;
    // On the software path SharpScaler has already scaled each row across, so the texture is as
    // wide as the rectangle but keeps the picture's row count. Example: 320x200 into a 1440-wide
    // rectangle gives a 1440x200 texture.
    const int texture_width = keeps_frame_ ? rect_.w : picture_width_;
    int have_w = 0, have_h = 0;
    if (!picture_ || SDL_QueryTexture(picture_, nullptr, nullptr, &have_w, &have_h) != 0 || have_w != texture_width ||
        have_h != picture_height_) {
        if (picture_) SDL_DestroyTexture(picture_);
        picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, texture_width,
                                     picture_height_);
        if (!picture_) return;
        SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    }
    if (keeps_frame_) across_.Configure(picture_width_, picture_height_, rect_.w, picture_height_);
    // Every row goes up here, since a new texture or a reconfigured scaler holds none of the
    // picture.
    Upload(0, picture_height_);
    if (keeps_frame_ || !targets_) return;
    // The whole-factor enlargement for the sharp two-step scaling.
    const int bw = picture_width_ * std::max(1, rect_.w / picture_width_);
    const int bh = picture_height_ * std::max(1, rect_.h / picture_height_);
    if (blocks_ && SDL_QueryTexture(blocks_, nullptr, nullptr, &have_w, &have_h) == 0 && have_w == bw && have_h == bh)
        return;
    if (blocks_) SDL_DestroyTexture(blocks_);
    blocks_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, bw, bh);
    if (blocks_) SDL_SetTextureScaleMode(blocks_, SDL_ScaleModeLinear);
}

void WindowView::TexturesLost() {
    if (blocks_) SDL_DestroyTexture(blocks_);
    if (picture_) SDL_DestroyTexture(picture_);
    blocks_ = picture_ = nullptr;
    Invalidate();
}

void WindowView::Upload(int first, int end) {
    if (!picture_ || !source_ || first >= end) return;
    if (keeps_frame_) {
        const SDL_Rect rows{0, first, rect_.w, end - first};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(picture_, &rows, &pixels, &pitch) != 0) return;
        across_.Scale(source_->pixels.data(), first, end, static_cast<std::uint32_t*>(pixels),
                      static_cast<std::size_t>(pitch) / sizeof(std::uint32_t));
        SDL_UnlockTexture(picture_);
        return;
    }
    const SDL_Rect rows{0, first, picture_width_, end - first};
    const std::size_t at = static_cast<std::size_t>(first) * static_cast<std::size_t>(picture_width_);
    SDL_UpdateTexture(picture_, &rows, source_->pixels.data() + at, picture_width_ * 4);
}

void WindowView::Show(const runner::Picture& picture, int first_row, int last_row) {
    if (picture.width <= 0 || picture.height <= 0) return;
    source_ = &picture;
    dirty_ = true;
    blocks_stale_ = true;
    if (picture.width != picture_width_ || picture.height != picture_height_ || !picture_) {
        picture_width_ = picture.width;
        picture_height_ = picture.height;
        layout_stale_ = true;
    }
    // A new layout takes every row anyway.
    if (layout_stale_) return;
    // Rows are clamped to the picture: 190..250 on a 200-row picture becomes 190..199, and a band
    // wholly outside is ignored.
    first_row = std::max(first_row, 0);
    last_row = std::min(last_row, picture.height - 1);
    if (first_row > last_row) return;
    Upload(first_row, last_row + 1);
    // An empty band is replaced; otherwise it grows to cover both, so two strips far apart redraw
    // every row between them.
    if (changed_first_ >= changed_end_) {
        changed_first_ = first_row;
        changed_end_ = last_row + 1;
    } else {
        changed_first_ = std::min(changed_first_, first_row);
        changed_end_ = std::max(changed_end_, last_row + 1);
    }
}

void WindowView::CopyRows(int first, int end) {
    // Each picture row to the window rows that show it, one by one: copies
    // without scaling, the same rows whether the whole picture or a strip
    // is drawn.
    for (int y = first; y < end; ++y) {
        // Integer edges give each picture row whole window rows with no gap or overlap. Example:
        // 200 rows into 1080: row 0 gets rows 0..4, row 1 gets 5..9, row 2 gets 10..15.
        const int top = rect_.y + static_cast<int>(static_cast<long>(y) * rect_.h / picture_height_);
        const int bottom = rect_.y + static_cast<int>(static_cast<long>(y + 1) * rect_.h / picture_height_);
        const SDL_Rect from{0, y, rect_.w, 1};
        for (int row = top; row < bottom; ++row) {
            const SDL_Rect to{rect_.x, row, rect_.w, 1};
            SDL_RenderCopy(renderer_, picture_, &from, &to);
        }
    }
}

// After the first full draw, the software path copies only changed rows and relies on the window's
// image to keep the rest; whole_scene_ forces the full path after a layout, an invalidation or a
// ReadBack.
void WindowView::DrawScene() {
    if (layout_stale_) Layout();
    if (keeps_frame_ && !whole_scene_) {
        if (picture_ && changed_first_ < changed_end_) CopyRows(changed_first_, changed_end_);
        return;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // The bars only: the picture covers the rest, so no full clear.
    SDL_Rect bars[2];
    int count = 0;
    if (rect_.x > 0) {
        bars[count++] = {0, 0, rect_.x, output_height_};
        bars[count++] = {rect_.x + rect_.w, 0, output_width_ - rect_.x - rect_.w, output_height_};
    } else if (rect_.y > 0) {
        bars[count++] = {0, 0, output_width_, rect_.y};
        bars[count++] = {0, rect_.y + rect_.h, output_width_, output_height_ - rect_.y - rect_.h};
    }
    if (count) SDL_RenderFillRects(renderer_, bars, count);
    if (!picture_) {
        SDL_RenderFillRect(renderer_, &rect_);
    } else if (keeps_frame_) {
        CopyRows(0, picture_height_);
    } else if (blocks_) {
        // The enlargement only when the picture changed; presents for the
        // window's sake (uncovered, moved) reuse it.
        if (blocks_stale_ && SDL_SetRenderTarget(renderer_, blocks_) == 0) {
            SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            blocks_stale_ = false;
        }
        SDL_RenderCopy(renderer_, blocks_, nullptr, &rect_);
    } else {
        SDL_RenderCopy(renderer_, picture_, nullptr, &rect_);
    }
}

void WindowView::Present() {
    DrawScene();
    SDL_RenderPresent(renderer_);
    dirty_ = false;
    whole_scene_ = false;
    changed_first_ = changed_end_ = 0;
}

// whole_scene_ stays set until the next Present, so that Present also redraws everything rather
// than only the changed rows.
bool WindowView::ReadBack(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    whole_scene_ = true;
    DrawScene();
    width = output_width_;
    height = output_height_;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), width * 4) == 0;
}

}  // namespace sdl_front
