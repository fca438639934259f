#pragma once
// HEVC pictures inside HEIC files decoded by libde265 on every core.
//
// libheif's own libde265 decoder starts a single worker thread, so a phone's
// 12-megapixel photograph that is one coded picture (not a grid of tiles)
// takes a second on one core while the other idles. The same library with a
// worker per core decodes the picture's rows in parallel where the encoder
// allowed it (wavefronts, tiles, slices): x265 and phones do.

namespace ruvia {

// Registers the decoder with libheif, once, ahead of libheif's own; safe from
// any thread. Every HEIC decode goes through it afterwards.
void UseParallelHeifDecoder();

// The decoder's id, and libheif's own, for heif_decoding_options::decoder_id.
extern const char* const kParallelHeifDecoderId;
extern const char* const kLibheifHevcDecoderId;

} // namespace ruvia
