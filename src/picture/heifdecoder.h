#pragma once
// HEVC pictures inside HEIC files decoded by libde265 on every core.
//
// libheif's own libde265 decoder starts a single worker thread, so a
// 12-megapixel photograph that is one coded picture (not a grid of tiles,
// which libheif decodes side by side itself) takes most of a second on one
// core while the other idles. The same library with a worker per core shares
// the picture's work out (on this machine, 0.9 s of decoding became 0.5 s).

namespace ruvia {

// Registers the decoder with libheif, once, ahead of libheif's own; safe from
// any thread. Every HEIC decode goes through it afterwards.
void UseParallelHeifDecoder();

// The decoder's id, and libheif's own, for heif_decoding_options::decoder_id.
extern const char* const kParallelHeifDecoderId;
extern const char* const kLibheifHevcDecoderId;

} // namespace ruvia
