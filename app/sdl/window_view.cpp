#include "app/sdl/window_view.h"

#include <algorithm>

namespace sdl_front {

SDL_Rect FourThreeRect(int w, int h) {
    SDL_Rect r{0, 0, w, h};
    if (static_cast<long>(w) * 3 > static_cast<long>(h) * 4) {
        r.w = static_cast<int>(static_cast<long>(h) * 4 / 3);
        r.x = (w - r.w) / 2;
    } else {
        r.h = static_cast<int>(static_cast<long>(w) * 3 / 4);
        r.y = (h - r.h) / 2;
    }
    r.w = std::max(r.w, 1);
    r.h = std::max(r.h, 1);
    return r;
}

WindowView::~WindowView() {
    if (texture_) SDL_DestroyTexture(texture_);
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
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        renderer_name_ = info.name;
        keeps_frame_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
    layout_stale_ = true;
    return true;
}

void WindowView::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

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
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return;
    const SDL_Rect rect = FourThreeRect(w, h);
    const bool resized = rect.w != rect_.w || rect.h != rect_.h || !texture_;
    output_width_ = w;
    output_height_ = h;
    rect_ = rect;
    if (resized) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, rect_.w, rect_.h);
    }
    if (picture_) {
        scaler_.Configure(picture_->width, picture_->height, rect_.w, rect_.h);
        ScaleIntoTexture(0, rect_.h);
    }
    dirty_ = true;
    whole_scene_ = true;
}

void WindowView::ScaleIntoTexture(int first, int end) {
    if (!texture_ || !picture_ || first >= end) return;
    const SDL_Rect rows{0, first, rect_.w, end - first};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &rows, &pixels, &pitch) != 0) return;
    scaler_.Scale(picture_->pixels.data(), first, end, static_cast<std::uint32_t*>(pixels),
                  static_cast<std::size_t>(pitch) / sizeof(std::uint32_t));
    SDL_UnlockTexture(texture_);
    if (changed_first_ >= changed_end_) {
        changed_first_ = first;
        changed_end_ = end;
    } else {
        changed_first_ = std::min(changed_first_, first);
        changed_end_ = std::max(changed_end_, end);
    }
}

void WindowView::Show(const runner::Picture& picture, int first_row, int last_row) {
    const bool new_size = !picture_ || picture.width != scaler_.SourceWidth() || picture.height != scaler_.SourceHeight();
    picture_ = &picture;
    if (layout_stale_ || !texture_) {
        Layout();
        return;
    }
    if (new_size) {
        scaler_.Configure(picture.width, picture.height, rect_.w, rect_.h);
        first_row = 0;
        last_row = picture.height - 1;
    }
    int first = 0, end = 0;
    scaler_.OutputRowsFor(first_row, last_row, first, end);
    ScaleIntoTexture(first, end);
    dirty_ = true;
}

void WindowView::DrawScene() {
    if (layout_stale_) Layout();
    if (keeps_frame_ && !whole_scene_) {
        if (texture_ && changed_first_ < changed_end_) {
            const SDL_Rect rows{0, changed_first_, rect_.w, changed_end_ - changed_first_};
            const SDL_Rect at{rect_.x, rect_.y + changed_first_, rect_.w, rows.h};
            SDL_RenderCopy(renderer_, texture_, &rows, &at);
        }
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
    if (texture_ && picture_) SDL_RenderCopy(renderer_, texture_, nullptr, &rect_);
    else SDL_RenderFillRect(renderer_, &rect_);
}

void WindowView::Present() {
    DrawScene();
    SDL_RenderPresent(renderer_);
    dirty_ = false;
    whole_scene_ = false;
    changed_first_ = changed_end_ = 0;
}

bool WindowView::ReadBack(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    whole_scene_ = true;
    DrawScene();
    width = output_width_;
    height = output_height_;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), width * 4) == 0;
}

}  // namespace sdl_front
