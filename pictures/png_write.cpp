/*
 * Encodes raw RGB pixels into an in-memory PNG through libspng functions found at run time. The
 * table of function pointers is fetched first, and a null table ends the call with `error` set.
 * After that a single encoder context carries the options, header and pixels to the finished
 * buffer, which is copied into the returned string.
 */
#include "pictures/png_write.h"

#include <spng.h>

#include <cstdlib>
#include <memory>

#include "pictures/internal.h"
#include "platform/shared_library.h"

namespace pictures {

namespace {

using internal::kSpngLibraryFile;

struct SpngEncoder {
  // decltype takes only the signature from spng.h, so nothing here needs linking against libspng.
  decltype(&spng_ctx_new) ctx_new = nullptr;
  decltype(&spng_ctx_free) ctx_free = nullptr;
  decltype(&spng_set_ihdr) set_ihdr = nullptr;
  decltype(&spng_set_option) set_option = nullptr;
  decltype(&spng_encode_image) encode_image = nullptr;
  decltype(&spng_get_png_buffer) get_png_buffer = nullptr;
  decltype(&spng_strerror) strerror = nullptr;
};

// The encoder's functions, looked up once, when the first PNG is written.
const SpngEncoder* EncoderLibrary() {
  return platform::LoadedOnce<SpngEncoder>(kSpngLibraryFile, [](void* library, SpngEncoder& found) {
// The member name doubles as the symbol name: ctx_new looks up "spng_ctx_new" and fills
// found.ctx_new.
#define VGAPAS_FIND(function) platform::FindFunction(library, "spng_" #function, found.function)
    return VGAPAS_FIND(ctx_new) && VGAPAS_FIND(ctx_free) && VGAPAS_FIND(set_ihdr) &&
           VGAPAS_FIND(set_option) && VGAPAS_FIND(encode_image) && VGAPAS_FIND(get_png_buffer) &&
           VGAPAS_FIND(strerror);
#undef VGAPAS_FIND
  });
}

}  // namespace

std::string EncodeRgbPng(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                         std::string& error) {
  const SpngEncoder* spng = EncoderLibrary();
  if (spng == nullptr) {
    error = std::string("the PNG library ") + kSpngLibraryFile + " cannot be loaded";
    return {};
  }
  // Frees the context on every return below, through the looked-up pointer.
  const auto free_ctx = [spng](spng_ctx* ctx) { spng->ctx_free(ctx); };
  const std::unique_ptr<spng_ctx, decltype(free_ctx)> ctx(spng->ctx_new(SPNG_CTX_ENCODER),
                                                          free_ctx);
  if (!ctx) {
    error = "out of memory";
    return {};
  }
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  int r = spng->set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // `r` keeps the first failure, as each later step runs only while it is 0.
  if (r == 0) r = spng->set_ihdr(ctx.get(), &ihdr);
  if (r == 0) {
    // The size must match the header exactly: 2 x 1 pixels need 6 bytes. Finalizing writes the end
    // chunk, without which no buffer is handed out.
    r = spng->encode_image(ctx.get(), rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  }
  size_t size = 0;
  // A failure here lands in `r` too, so the message below names it.
  void* buffer = r == 0 ? spng->get_png_buffer(ctx.get(), &size, &r) : nullptr;
  if (buffer == nullptr) {
    error = spng->strerror(r);
    return {};
  }
  std::string png(static_cast<const char*>(buffer), size);
  std::free(buffer);  // the buffer is the caller's, made by libspng's malloc
  return png;
}

}  // namespace pictures
