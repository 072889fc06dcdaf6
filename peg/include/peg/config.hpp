#pragma once

// The checked build catches grammar mistakes that would otherwise give silently wrong trees: an
// attempt that failed, left nodes linked, and was absorbed where the grammar goes on (by a later
// alternative of a choice, a later iteration of a repetition, an optional element or the caller
// of an entry rule). It is on by default when NDEBUG is not defined; PEG_CHECKED set to 0 or 1
// overrides that. It must be the same for every translation unit of a program, which the CMake
// target's compile definition ensures. Release builds compile the checks away entirely.
#ifndef PEG_CHECKED
#ifdef NDEBUG
#define PEG_CHECKED 0
#else
#define PEG_CHECKED 1
#endif
#endif
