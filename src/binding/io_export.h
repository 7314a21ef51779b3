// Marks the library quarnelo_io's extern "C" entry points (its R_init_
// function): the only symbols it exports, everything else being built with
// hidden visibility. The export lists (exports-io.map; the .def file on
// Windows) name the same functions.
#ifndef QUARNELO_BINDING_IO_EXPORT_H
#define QUARNELO_BINDING_IO_EXPORT_H

#if defined(_WIN32)
#define QUARNELO_IO_EXPORT
#elif defined(__GNUC__) || defined(__clang__)
#define QUARNELO_IO_EXPORT __attribute__((visibility("default")))
#else
#define QUARNELO_IO_EXPORT
#endif

#endif
