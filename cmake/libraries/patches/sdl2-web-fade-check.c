/*
 * The check of sdl2-web-fade.patch, built and run by cmake/libraries with
 * the patched SDL2 sources: the 128-bit blends of a fade must give what the
 * plain C ones give on Linux and Windows, to the bit, for every alpha and
 * modulation, and for rows of every length (the four-pixel steps and the
 * pixels left over).
 *
 *   emcc -I<prefix>/include/SDL2 -I<sdl>/include -I<sdl>/src/video \
 *     sdl2-web-fade-check.c <prefix>/lib/libSDL2.a -o check.js
 *   node check.js
 */
#include "SDL_blit_auto.c"
#include "../render/software/SDL_blendfillrect.c"

#include <stdio.h>

/* Xorshift on a fixed start value, so each run of the check meets the same pixels and a difference
   can be found again. The state must not be 0: the shifts and xors would keep it there. The calls
   share one sequence, so adding or moving one changes the data that follows. */
static Uint32 Random(void)
{
    static Uint32 x = 2463534242u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

/* SDL_Blit_ARGB8888_ARGB8888_Modulate_Blend's loop for one pixel. */
static Uint32 BlitPixel(Uint32 srcpixel, Uint32 dstpixel, int flags, Uint32 modulateR,
                        Uint32 modulateG, Uint32 modulateB, Uint32 modulateA)
{
    Uint32 srcR = (Uint8)(srcpixel >> 16), srcG = (Uint8)(srcpixel >> 8), srcB = (Uint8)srcpixel;
    Uint32 srcA = (Uint8)(srcpixel >> 24);
    Uint32 dstR = (Uint8)(dstpixel >> 16), dstG = (Uint8)(dstpixel >> 8), dstB = (Uint8)dstpixel;
    Uint32 dstA = (Uint8)(dstpixel >> 24);
    if (flags & SDL_COPY_MODULATE_COLOR) {
        srcR = (srcR * modulateR) / 255;
        srcG = (srcG * modulateG) / 255;
        srcB = (srcB * modulateB) / 255;
    }
    /* The modulated alpha, not the pixel's own, weighs both source and destination below, so this
       has to come before them. Alpha 128 under a modulation of 128 gives 16384 / 255 = 64. */
    if (flags & SDL_COPY_MODULATE_ALPHA) {
        srcA = (srcA * modulateA) / 255;
    }
    if (srcA < 255) {
        srcR = (srcR * srcA) / 255;
        srcG = (srcG * srcA) / 255;
        srcB = (srcB * srcA) / 255;
    }
    /* The two divisions cut off separately, and this has to stay so for equal bits: source 100 at
       alpha 128 over 50 gives 50 + 24 = 74, where one division of the sum would give 75. A source
       channel is at most srcA here and the other term at most 255 - srcA, so no sum passes 255 and
       the channels can be packed without masks. */
    dstR = srcR + ((255 - srcA) * dstR) / 255;
    dstG = srcG + ((255 - srcA) * dstG) / 255;
    dstB = srcB + ((255 - srcA) * dstB) / 255;
    dstA = srcA + ((255 - srcA) * dstA) / 255;
    return (dstA << 24) | (dstR << 16) | (dstG << 8) | dstB;
}

/* DRAW_SETPIXEL_BLEND_ARGB8888 for one pixel (r, g, b already times a). */
static Uint32 FillPixel(Uint32 d, Uint8 r, Uint8 g, Uint8 b, Uint8 a)
{
    /* r, g and b must not exceed a: then each sum stays within 255 and the packing needs no masks.
       With a = 0 they are 0 and d comes back unchanged. */
    const unsigned inva = 255 - a;
    const Uint32 R = ((Uint8)(d >> 16) * inva) / 255 + r;
    const Uint32 G = ((Uint8)(d >> 8) * inva) / 255 + g;
    const Uint32 B = ((Uint8)d * inva) / 255 + b;
    const Uint32 A = ((d >> 24) * inva) / 255 + a;
    return (A << 24) | (R << 16) | (G << 8) | B;
}

int main(void)
{
    /* Lengths 1 to 13 give up to three steps of four pixels, with 0 to 3 left over. */
    enum { kMost = 13 };
    static const int kFlags[] = {
        SDL_COPY_MODULATE_ALPHA | SDL_COPY_BLEND,
        SDL_COPY_MODULATE_COLOR | SDL_COPY_MODULATE_ALPHA | SDL_COPY_BLEND,
        SDL_COPY_BLEND,
    };
    Uint32 src[kMost], dst[kMost], want[kMost];
    long checked = 0, differ = 0;

    for (size_t f = 0; f < SDL_arraysize(kFlags); ++f) {
        for (int modulateA = 0; modulateA < 256; ++modulateA) {
            for (int alpha = 0; alpha < 256; ++alpha) {
                for (int round = 0; round < 4; ++round) {
                    const int w = 1 + (int)(Random() % kMost);
                    const Uint32 modulateR = Random() & 255, modulateG = Random() & 255;
                    const Uint32 modulateB = Random() & 255;
                    SDL_BlitInfo info;
                    for (int i = 0; i < w; ++i) {
                        /* The first pixel walks through each alpha against each modulateA, while
                           the others get random alphas, so one step of four can mix different
                           ones. */
                        const Uint32 a = i == 0 ? (Uint32)alpha : (Random() & 255);
                        /* The last round: the extremes, black and white. */
                        const Uint32 rgb = round == 3 ? (Random() % 2 ? 0xFFFFFF : 0) : (Random() & 0xFFFFFF);
                        src[i] = (a << 24) | rgb;
                        dst[i] = Random();
                        /* Worked out before the blit, which overwrites dst. */
                        want[i] = BlitPixel(src[i], dst[i], kFlags[f], modulateR, modulateG, modulateB,
                                            (Uint32)modulateA);
                    }
                    SDL_zero(info);
                    info.src = (Uint8 *)src;
                    info.dst = (Uint8 *)dst;
                    info.src_w = info.dst_w = w;
                    info.src_h = info.dst_h = 1;
                    info.src_pitch = info.dst_pitch = (int)sizeof src;
                    info.flags = kFlags[f];
                    info.r = (Uint8)modulateR;
                    info.g = (Uint8)modulateG;
                    info.b = (Uint8)modulateB;
                    info.a = (Uint8)modulateA;
                    SDL_Blit_ARGB8888_ARGB8888_Modulate_Blend(&info);
                    for (int i = 0; i < w; ++i, ++checked) {
                        /* differ goes up just on a mismatch, as && skips its right side otherwise;
                           the first five are printed and the rest only counted. */
                        if (dst[i] != want[i] && differ++ < 5) {
                            printf("blit: %08x over %08x gave %08x, not %08x\n", (unsigned)src[i],
                                   (unsigned)dst[i], (unsigned)dst[i], (unsigned)want[i]);
                        }
                    }
                }
            }
        }
    }

    {
        /* Laid by hand around dst, so each fill writes into the array compared below. */
        SDL_PixelFormat format;
        SDL_Surface surface;
        SDL_zero(format);
        format.BitsPerPixel = 32;
        format.BytesPerPixel = 4;
        SDL_zero(surface);
        surface.format = &format;
        surface.w = kMost;
        surface.h = 1;
        surface.pitch = (int)sizeof dst;
        surface.pixels = dst;
        for (int alpha = 0; alpha < 256; ++alpha) {
            for (int red = 0; red < 256; ++red) {
                for (int round = 0; round < 4; ++round) {
                    const int w = 1 + (int)(Random() % kMost);
                    const SDL_Rect rect = { 0, 0, w, 1 };
                    const Uint8 a = (Uint8)alpha;
                    /* The fill is given colours already multiplied by alpha: red 200 at alpha 128
                       becomes 25600 / 255 = 100. Each pair of red and alpha is met; green and blue
                       are random. */
                    const Uint8 r = (Uint8)((red * alpha) / 255);
                    const Uint8 g = (Uint8)(((Random() & 255) * alpha) / 255);
                    const Uint8 b = (Uint8)(((Random() & 255) * alpha) / 255);
                    for (int i = 0; i < w; ++i) {
                        dst[i] = Random();
                        want[i] = FillPixel(dst[i], r, g, b, a);
                    }
                    SDL_BlendFillRect_ARGB8888(&surface, &rect, SDL_BLENDMODE_BLEND, r, g, b, a);
                    for (int i = 0; i < w; ++i, ++checked) {
                        /* The count runs on from the blits, so a fill is printed just while both
                           kinds together are below ten. */
                        if (dst[i] != want[i] && differ++ < 10) {
                            printf("fill: %02x%02x%02x%02x gave %08x, not %08x\n", a, r, g, b,
                                   (unsigned)dst[i], (unsigned)want[i]);
                        }
                    }
                }
            }
        }
    }

    printf("fade blends: %ld pixels checked, %ld differ\n", checked, differ);
    return differ != 0;
}
