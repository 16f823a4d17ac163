/*
 * Encodes one mono wave as an Ogg Vorbis file. Samples pass through the analysis state into
 * blocks, blocks become packets, and the Ogg stream gathers packets into pages that go to disk as
 * they fill. The three header packets have to go in before any audio. Setup failures return early;
 * after that a single path frees the codec state and reports how the writing went.
 */
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "encoders.h"

namespace assetgen {

namespace {

// The page only points into the stream state's memory, so it is written out before the next call
// on that stream.
void WritePage(std::ofstream& out, const ogg_page& page) {
  out.write(reinterpret_cast<const char*>(page.header), page.header_len);
  out.write(reinterpret_cast<const char*>(page.body), page.body_len);
}

}  // namespace

bool WriteOgg(const std::filesystem::path& file, const Wave& samples, float quality, int serial,
              const Tags& tags) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", file.string().c_str());
    return false;
  }
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, kRate, quality) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  for (const auto& [key, value] : tags) vorbis_comment_add_tag(&vc, key.c_str(), value.c_str());

  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);

  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // Flushing, rather than waiting for full pages, makes the first audio packet start a fresh page,
  // as Vorbis requires.
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) WritePage(out, page);

  constexpr std::size_t kChunk = 4096;
  std::size_t done = 0;
  bool eos = false;
  // 10000 samples go in as 4096, 4096 and 1808, then a pass with n = 0 marks the end; an empty
  // wave starts with that pass.
  while (!eos) {
    const std::size_t n = std::min(kChunk, samples.size() - done);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);  // end of stream: the encoder trims the last block
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(done), n, buffer[0]);
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) {
          WritePage(out, page);
          if (ogg_page_eos(&page) != 0) eos = true;
        }
      }
    }
  }

  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  // Closing first flushes the buffer, so a failure in the last writes still shows in the result.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace assetgen
