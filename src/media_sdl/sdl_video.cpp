/*
 * Draws shapes and pictures through an SDL renderer and, when that renderer paints into a surface
 * in memory, copies opaque pictures into the surface directly. A loaded file is decoded to
 * ARGB8888, gets the color key and an opaque copy in MakeImage, and is stored in a list whose
 * index is the caller's handle. The drawing calls end in Draw, which picks between a plain copy
 * and a cached texture from the current blend and brightness. Open must come before loading or
 * drawing, and Close must come while the renderer still exists. SoftwarePicture supplies such a
 * surface and renderer.
 */
#include "media_sdl/sdl_video.h"

#include <SDL_image.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "media_sdl/sdl_load_report.h"

namespace hb::sdl {

namespace {

// SDL's stream over a file the caller owns: only writing, and closing it
// leaves the file open.
SDL_RWops* StreamWriter(std::FILE* file) {
  SDL_RWops* stream = SDL_AllocRW();
  if (stream == nullptr) return nullptr;
  stream->type = SDL_RWOPS_UNKNOWN;
  // The unknown type leaves this slot to its user; the write callback takes the FILE back out of
  // it.
  stream->hidden.unknown.data1 = file;
  stream->size = [](SDL_RWops*) -> Sint64 { return -1; };
  // There is no size and no seeking, so whatever writes here must do so strictly from front to
  // back.
  stream->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return SDL_Unsupported(); };
  stream->read = [](SDL_RWops*, void*, std::size_t, std::size_t) -> std::size_t { return 0; };
  stream->write = [](SDL_RWops* self, const void* data, std::size_t size,
                     std::size_t count) -> std::size_t {
    auto* out = static_cast<std::FILE*>(self->hidden.unknown.data1);
    const std::size_t written = std::fwrite(data, size, count, out);
    // A short write leaves an SDL error behind, which SaveScreenshot reports when the system gave
    // no errno.
    if (written < count) SDL_SetError("writing failed");
    return written;
  };
  stream->close = [](SDL_RWops* self) -> int {
    // Only the SDL_RWops made above is freed; the FILE stays with the caller, who still has to
    // flush or close it.
    SDL_FreeRW(self);
    return 0;
  };
  return stream;
}

constexpr double kPi = 3.14159265358979323846;

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A decoded picture in the canvas's pixel format (nullptr for none).
SDL_Surface* AsArgb(const SurfacePtr& loaded) {
  // The conversion makes a new surface that the caller owns, while the decoded one is freed with
  // its SurfacePtr.
  return loaded ? SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
}

// The bytes of a file; false when it cannot be read whole.
bool ReadWholeFile(const char* path, std::vector<Uint8>& bytes) {
  if (path == nullptr) return false;
  SDL_RWops* file = SDL_RWFromFile(path, "rb");
  if (file == nullptr) return false;
  const Sint64 size = SDL_RWsize(file);
  // SDL reports an unknown size as negative. The upper bound is there because ArgbOf passes the
  // size on as an int.
  bool whole = size >= 0 && size <= INT_MAX;
  if (whole) {
    bytes.resize(static_cast<std::size_t>(size));
    // An empty file counts as read whole, and a partial read as a failure, though the bytes read
    // so far stay in the vector.
    whole = bytes.empty() || SDL_RWread(file, bytes.data(), 1, bytes.size()) == bytes.size();
  }
  SDL_RWclose(file);
  return whole;
}

}  // namespace

// A picture in another pixel format is refused, because CopyToPicture moves raw 4-byte ARGB
// pixels. With picture_ null, every image goes through the renderer instead.
void Canvas::Open(SDL_Renderer* renderer, SDL_Surface* picture) {
  renderer_ = renderer;
  picture_ =
      picture != nullptr && picture->format->format == SDL_PIXELFORMAT_ARGB8888 ? picture : nullptr;
}

// Destroying an SDL renderer also destroys its textures, so this has to run first or FreeImage
// would destroy them a second time. Handles given out earlier are void afterwards, while the color
// key, blend and brightness stay as set.
void Canvas::Close() {
  for (Image& image : images_) FreeImage(image);
  images_.clear();
  ForgetShown();
  renderer_ = nullptr;
  picture_ = nullptr;
}

// Copes with a half-built image, as the callers of MakeImage hand over whatever a failure left.
// The reset to null pointers means a second call frees nothing twice.
void Canvas::FreeImage(Image& image) {
  for (SDL_Texture* texture : image.textures) {
    if (texture != nullptr) SDL_DestroyTexture(texture);
  }
  if (image.keyed != nullptr) SDL_FreeSurface(image.keyed);
  if (image.opaque != nullptr) SDL_FreeSurface(image.opaque);
  image = Image{};
}

// The surface and the bytes of its file go together. LoadImage also calls this after taking the
// surface out, when just the bytes are left to drop.
void Canvas::ForgetShown() {
  if (shown_ != nullptr) SDL_FreeSurface(shown_);
  shown_ = nullptr;
  shownFile_.clear();
  shownFile_.shrink_to_fit();
}

void Canvas::SetClearColor(int r, int g, int b) {
  // Clamped before the cast, which would otherwise wrap: 256 would turn into 0.
  clear_ = SDL_Color{static_cast<Uint8>(std::clamp(r, 0, 255)),
                     static_cast<Uint8>(std::clamp(g, 0, 255)),
                     static_cast<Uint8>(std::clamp(b, 0, 255)), 255};
}

void Canvas::Clear() {
  if (renderer_ == nullptr) return;
  SDL_SetRenderDrawColor(renderer_, clear_.r, clear_.g, clear_.b, 255);
  SDL_RenderClear(renderer_);
}

// A mode other than Alpha is stored as None. The value is kept even then, but Alpha() reports 255
// until the mode is Alpha.
void Canvas::SetBlend(BlendMode mode, int value) {
  mode_ = mode == BlendMode::Alpha ? BlendMode::Alpha : BlendMode::None;
  value_ = std::clamp(value, 0, 255);
}

void Canvas::SetBrightness(int r, int g, int b) {
  brightR_ = std::clamp(r, 0, 255);
  brightG_ = std::clamp(g, 0, 255);
  brightB_ = std::clamp(b, 0, 255);
}

// The division truncates: a component of 200 at brightness 128 gives 25600 / 255 = 100, and at 255
// it stays 200.
SDL_Color Canvas::Modulated(Color color) const {
  return SDL_Color{static_cast<Uint8>(ColorRed(color) * brightR_ / 255),
                   static_cast<Uint8>(ColorGreen(color) * brightG_ / 255),
                   static_cast<Uint8>(ColorBlue(color) * brightB_ / 255), Alpha()};
}

// The right and bottom edges are exclusive: 10,10 to 20,15 fills 10 by 5 pixels. An empty or
// reversed box draws nothing.
void Canvas::FillBox(int x1, int y1, int x2, int y2, Color color) {
  if (renderer_ == nullptr || x2 <= x1 || y2 <= y1) return;
  const SDL_Color c = Modulated(color);
  SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  const SDL_Rect rect{x1, y1, x2 - x1, y2 - y1};
  SDL_RenderFillRect(renderer_, &rect);
}

void Canvas::FillCircle(int cx, int cy, int radius, Color color) {
  if (renderer_ == nullptr || radius < 0) return;
  // The cap bounds the row table and keeps the sums below within an int.
  radius = std::min(radius, 1 << 14);
  // Midpoint circle: the half-width of each row offset 0..radius, the
  // widest span found for it. Every row is then filled once, so a
  // translucent circle blends evenly.
  circleRows_.assign(static_cast<std::size_t>(radius) + 1, -1);
  auto widen = [this](int row, int half) {
    int& h = circleRows_[static_cast<std::size_t>(row)];
    h = std::max(h, half);
  };
  int x = radius;
  int y = 0;
  int d = 1 - radius;
  while (x >= y) {
    // One step of the octant gives two rows by symmetry. For radius 2 the points (2,0) and (2,1)
    // set rows 0 and 1 to 2, and row 2 first to 0, then to 1; the circle is then 3, 5, 5, 5 and 3
    // pixels wide. Row 2 being visited twice is why widen keeps the maximum.
    widen(y, x);
    widen(x, y);
    ++y;
    // A negative d means the midpoint lies inside the circle, so x stays for the next row;
    // otherwise x moves in by one.
    if (d < 0) {
      d += 2 * y + 1;
    } else {
      --x;
      d += 2 * (y - x) + 1;
    }
  }
  circleSpans_.clear();
  for (int row = -radius; row <= radius; ++row) {
    const int half = circleRows_[static_cast<std::size_t>(std::abs(row))];
    if (half < 0) continue;
    const int py = cy + row;
    // Rows off the screen are dropped here, so the list holds at most kScreenHeight spans; the
    // sides are left for SDL to clip.
    if (py < 0 || py >= kScreenHeight) continue;
    circleSpans_.push_back(SDL_Rect{cx - half, py, 2 * half + 1, 1});
  }
  if (circleSpans_.empty()) return;
  const SDL_Color c = Modulated(color);
  SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  SDL_RenderFillRects(renderer_, circleSpans_.data(), static_cast<int>(circleSpans_.size()));
}

// Applies to images made from now on, since MakeImage writes the key into the pixels. Components
// are masked, not clamped as in SetClearColor, so 256 counts as 0.
void Canvas::SetTransparentColor(int r, int g, int b) {
  keyed_ = true;
  keyRgb_ = (static_cast<Uint32>(r & 255) << 16) | (static_cast<Uint32>(g & 255) << 8) |
            static_cast<Uint32>(b & 255);
}

SDL_Surface* Canvas::LoadArgb(const char* path) {
  return path == nullptr ? nullptr : AsArgb(SurfacePtr(IMG_Load(path)));
}

SDL_Surface* Canvas::ArgbOf(const std::vector<Uint8>& file) {
  // The stream reads straight from the vector, which must stay unchanged during the call; the 1
  // has SDL_image close the stream, even on failure.
  return AsArgb(
      SurfacePtr(IMG_Load_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1)));
}

// Takes over the surface in every case: it is freed here when there is no renderer, else it
// belongs to the image. After a false return the caller must pass the image to FreeImage.
bool Canvas::MakeImage(SDL_Surface* argb, Image& image, bool lasting) {
  if (renderer_ == nullptr || argb == nullptr) {
    if (argb != nullptr) SDL_FreeSurface(argb);
    return false;
  }
  // Stored before anything can fail, so that the caller's FreeImage reaches it.
  image.keyed = argb;
  if (SDL_LockSurface(argb) != 0) return false;
  bool anyTransparent = false;
  for (int y = 0; y < argb->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(argb->pixels) + y * argb->pitch);
    for (int x = 0; x < argb->w; ++x) {
      // The key keeps its color and loses its alpha, so that the image
      // drawn without the transparency flag shows it as it is.
      if (keyed_ && (row[x] & 0x00FFFFFFu) == keyRgb_) row[x] &= 0x00FFFFFFu;
      if ((row[x] >> 24) != 255) anyTransparent = true;
    }
  }
  SDL_UnlockSurface(argb);
  SDL_SetSurfaceBlendMode(argb, SDL_BLENDMODE_NONE);
  image.w = argb->w;
  image.h = argb->h;
  if (anyTransparent) {
    image.opaque = SDL_DuplicateSurface(argb);
    if (image.opaque == nullptr || SDL_LockSurface(image.opaque) != 0) return false;
    for (int y = 0; y < image.opaque->h; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(image.opaque->pixels) +
                                            y * image.opaque->pitch);
      // Undoes the key's effect on alpha: with key 0xFF00FF a pixel 0xFFFF00FF became 0x00FF00FF
      // above, and is 0xFFFF00FF again in this copy.
      for (int x = 0; x < image.opaque->w; ++x) row[x] |= 0xFF000000u;
    }
    SDL_UnlockSurface(image.opaque);
  }
  // The ways the game draws images in, made now rather than when first
  // drawn: with the transparency flag, and without it (on the processor,
  // opaque ways need no texture: their pixels are copied); for a picture as
  // large as the screen, a background or a cover, also translucent without
  // the flag, as covers fade in and out.
  const int withFlag = kKeyed | (anyTransparent ? kBlended : 0);
  const int withoutFlag = anyTransparent ? 0 : kKeyed;
  std::vector<int> ways;
  if (!lasting) return true;  // drawn once, the way it is drawn
  for (int way : {withFlag, withoutFlag}) {
    if (picture_ == nullptr || (way & kBlended) != 0) ways.push_back(way);
  }
  if (image.w >= kScreenWidth && image.h >= kScreenHeight) {
    ways.push_back(withoutFlag | kBlended | kTranslucent);
  }
  for (int way : ways) {
    SDL_Texture* texture = TextureOf(image, way);
    if (texture == nullptr) return false;
    if (picture_ != nullptr) {
      // SDL's software renderer sets up (and allocates for) the blit of a
      // texture the first time it is drawn: do that now, with one pixel,
      // while nothing is shown (the next frame paints the whole picture),
      // rather than when the game first draws the image.
      SDL_SetTextureAlphaMod(texture, (way & kTranslucent) != 0 ? 128 : 255);
      const SDL_Rect pixel{0, 0, 1, 1};
      SDL_RenderCopy(renderer_, texture, &pixel, &pixel);
    }
  }
  return true;
}

SDL_Texture* Canvas::TextureOf(Image& image, int way) {
  // A reference to the slot, so a new texture is cached by the assignment below, and a failed one
  // stays null and is tried again at the next draw.
  SDL_Texture*& texture = image.textures[way];
  if (texture != nullptr) return texture;
  // Only the kKeyed bit selects pixels. The translucent and tinted bits merely give a separate
  // texture, whose opacity and color Draw sets each time.
  SDL_Surface* pixels = (way & kKeyed) != 0 || image.opaque == nullptr ? image.keyed : image.opaque;
  texture = SDL_CreateTextureFromSurface(renderer_, pixels);
  if (texture != nullptr) {
    SDL_SetTextureBlendMode(texture,
                            (way & kBlended) != 0 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  }
  return texture;
}

int Canvas::LoadImage(const char* path) {
  SDL_Surface* argb = nullptr;
  std::vector<Uint8> file;
  if (shown_ == nullptr) {
    argb = LoadArgb(path);
  } else if (ReadWholeFile(path, file)) {
    if (file == shownFile_) {
      // Moves the surface out, leaving shown_ null, so ForgetShown drops just the bytes. The
      // picture was kept without a key; MakeImage applies one set since. Loading the same file
      // again decodes it anew.
      std::swap(argb, shown_);
      ForgetShown();
    } else {
      argb = ArgbOf(file);
    }
  }
  Image image;
  if (!MakeImage(argb, image)) {
    FreeImage(image);
    return -1;
  }
  // The copy in the list now owns the surfaces and textures, so the local one must not be freed.
  images_.push_back(image);
  return static_cast<int>(images_.size()) - 1;
}

int Canvas::LoadImageStrip(const char* path, int count, int across, int down, int w, int h,
                           int* out) {
  if (out == nullptr || count <= 0) return -1;
  // Filled before the other checks, so the caller finds no stale handles after a failure.
  for (int k = 0; k < count; ++k) out[k] = -1;
  if (across <= 0 || down <= 0 || w <= 0 || h <= 0 || count > across * down) return -1;
  SurfacePtr sheet(LoadArgb(path));
  // Only the rows in use must exist: 10 cells at 4 across need (10 + 3) / 4 = 3 rows, whatever
  // `down` says.
  if (!sheet || sheet->w < across * w || sheet->h < (count + across - 1) / across * h) return -1;
  // Without this the blit would blend the sheet into the empty cell rather than copy its alpha.
  SDL_SetSurfaceBlendMode(sheet.get(), SDL_BLENDMODE_NONE);
  const std::size_t first = images_.size();
  for (int k = 0; k < count; ++k) {
    SurfacePtr cell(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    // Cells run left to right, then down: at 4 across, cell 6 is column 2 of row 1.
    SDL_Rect src{(k % across) * w, (k / across) * h, w, h};
    Image image;
    if (!cell || SDL_BlitSurface(sheet.get(), &src, cell.get(), nullptr) != 0 ||
        !MakeImage(cell.release(), image)) {
      FreeImage(image);
      // All or nothing: cells already added are taken off the end again, leaving earlier handles
      // as they were.
      while (images_.size() > first) {
        FreeImage(images_.back());
        images_.pop_back();
      }
      for (int j = 0; j < count; ++j) out[j] = -1;
      return -1;
    }
    images_.push_back(image);
    out[k] = static_cast<int>(images_.size()) - 1;
  }
  return 0;
}

int Canvas::ShowImageFile(const char* path, int x, int y, bool transparent) {
  ForgetShown();
  std::vector<Uint8> file;
  Image image;
  // Not lasting, so no textures are made ahead; Draw makes one if it needs it.
  if (!MakeImage(ReadWholeFile(path, file) ? ArgbOf(file) : nullptr, image, false)) {
    FreeImage(image);
    return -1;
  }
  Draw(image, SDL_Rect{x, y, image.w, image.h}, transparent, 0.0, false);
  if (!keyed_) {
    // Without a color key the picture is still as the file gave it.
    std::swap(shown_, image.keyed);
    shownFile_ = std::move(file);
  }
  FreeImage(image);
  return 0;
}

// The pointer goes into images_ and is good only until an image is added or removed.
Canvas::Image* Canvas::Find(int image) {
  if (image < 0 || static_cast<std::size_t>(image) >= images_.size()) return nullptr;
  Image& found = images_[static_cast<std::size_t>(image)];
  return found.keyed != nullptr ? &found : nullptr;
}

void Canvas::CopyToPicture(const SDL_Surface* pixels, const SDL_Rect& dst) {
  SDL_Rect clipped;
  const SDL_Rect all{0, 0, picture_->w, picture_->h};
  if (!SDL_IntersectRect(&dst, &all, &clipped)) return;
  // SDL may still hold earlier drawing in its queue; unless it is carried out first, it would land
  // on top of the pixels copied here.
  SDL_RenderFlush(renderer_);
  const std::size_t bytes = static_cast<std::size_t>(clipped.w) * 4;
  for (int y = 0; y < clipped.h; ++y) {
    // Skips what was clipped off: with dst.x at -10 the copy starts at column 10 of the image and
    // column 0 of the picture. Nothing is scaled, so dst must have the image's own size.
    const auto* from = static_cast<const Uint8*>(pixels->pixels) +
                       (clipped.y - dst.y + y) * pixels->pitch + (clipped.x - dst.x) * 4;
    auto* to =
        static_cast<Uint8*>(picture_->pixels) + (clipped.y + y) * picture_->pitch + clipped.x * 4;
    std::memcpy(to, from, bytes);
  }
}

void Canvas::Draw(Image& image, const SDL_Rect& dst, bool transparent, double angle, bool flip) {
  const Uint8 alpha = Alpha();
  const bool keyed = transparent || image.opaque == nullptr;
  // With the flag the image's alpha (and key) counts; without it the image
  // is opaque, only the blend value makes it translucent.
  const bool blend = alpha != 255 || (transparent && image.opaque != nullptr);
  const bool tinted = brightR_ != 255 || brightG_ != 255 || brightB_ != 255;
  const bool plain = angle == 0.0 && !flip && dst.w == image.w && dst.h == image.h;
  if (picture_ != nullptr && !blend && !tinted && plain) {
    // What the renderer would do: copy the pixels as they are.
    CopyToPicture(keyed ? image.keyed : image.opaque, dst);
    return;
  }
  // The bits name the texture slot: an image with transparent pixels, drawn with the flag, at full
  // opacity and dimmed, gives 1 + 2 + 8 = 11.
  const int way = (keyed ? kKeyed : 0) | (blend ? kBlended : 0) |
                  (alpha != 255 ? kTranslucent : 0) | (tinted ? kTinted : 0);
  SDL_Texture* texture = TextureOf(image, way);
  if (texture == nullptr) return;
  SDL_SetTextureAlphaMod(texture, alpha);
  SDL_SetTextureColorMod(texture, static_cast<Uint8>(brightR_), static_cast<Uint8>(brightG_),
                         static_cast<Uint8>(brightB_));
  if (angle == 0.0 && !flip) {
    SDL_RenderCopy(renderer_, texture, nullptr, &dst);
  } else {
    // The angle comes in radians and SDL wants degrees, turning clockwise; the null point means
    // around the center of dst.
    SDL_RenderCopyEx(renderer_, texture, nullptr, &dst, angle * 180.0 / kPi, nullptr,
                     flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
  }
}

void Canvas::DrawImage(int x, int y, int image, bool transparent) {
  Image* found = Find(image);
  if (found == nullptr) return;
  Draw(*found, SDL_Rect{x, y, found->w, found->h}, transparent, 0.0, false);
}

void Canvas::DrawImageCentered(int x, int y, double scale, double angle, int image,
                               bool transparent, bool flip) {
  Image* found = Find(image);
  // Written as a negation so that a NaN scale is turned away as well.
  if (found == nullptr || !(scale > 0.0)) return;
  int w = found->w;
  int h = found->h;
  if (scale != 1.0) {
    // Rounded, not truncated: 33 pixels at 1.5 give 49.5 and so 50, placed from x - 25.
    w = static_cast<int>(std::lround(w * scale));
    h = static_cast<int>(std::lround(h * scale));
  }
  Draw(*found, SDL_Rect{x - w / 2, y - h / 2, w, h}, transparent, angle, flip);
}

// The buffer must hold kScreenWidth * kScreenHeight * 3 bytes, as the rows are packed without
// padding.
bool Canvas::ReadPixels(unsigned char* rgb) {
  if (renderer_ == nullptr) return false;
  const SDL_Rect all{0, 0, kScreenWidth, kScreenHeight};
  return SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_RGB24, rgb, kScreenWidth * 3) == 0;
}

// The error text is left untouched when the failure comes before the writing, so a caller cannot
// count on it being set.
bool Canvas::SaveScreenshot(std::FILE* out, std::string& error) {
  if (out == nullptr) return false;
  screenshotRgb_.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
  if (!ReadPixels(screenshotRgb_.data())) return false;
  SDL_Surface* shot =
      SDL_CreateRGBSurfaceWithFormatFrom(screenshotRgb_.data(), kScreenWidth, kScreenHeight, 24,
                                         kScreenWidth * 3, SDL_PIXELFORMAT_RGB24);
  if (shot == nullptr) return false;
  // Cleared so that a nonzero value afterwards stems from this attempt.
  errno = 0;
  SDL_ClearError();
  SDL_RWops* file = StreamWriter(out);
  const bool ok = file != nullptr && IMG_SavePNG_RW(shot, file, 1) == 0;
  // Taken at once, before freeing the surface can change it.
  const int cause = errno;
  SDL_FreeSurface(shot);
  if (ok) return true;
  // The system's word if it had one, else SDL's.
  error = OneLine(cause != 0 ? std::strerror(cause) : SDL_GetError());
  return false;
}

bool SoftwarePicture::Open(std::string& error) {
  surface_ =
      SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface_ != nullptr) renderer_ = SDL_CreateSoftwareRenderer(surface_);
  // Also catches a missing surface, as the renderer then was never made. If only the renderer
  // failed, the surface stays until Close.
  if (renderer_ == nullptr) {
    error = std::string("cannot create the software renderer: ") + SDL_GetError();
    return false;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  return true;
}

void SoftwarePicture::Close() {
  // The renderer goes first because it draws into the surface.
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (surface_ != nullptr) SDL_FreeSurface(surface_);
  renderer_ = nullptr;
  surface_ = nullptr;
}

// SDL may queue drawing, so the surface's pixels are up to date only after this.
void SoftwarePicture::Flush() {
  if (renderer_ != nullptr) SDL_RenderFlush(renderer_);
}

}  // namespace hb::sdl
