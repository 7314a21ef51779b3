// Registration of the module with R: one .C routine, and lookup of names in
// the module limited to what is registered.
#include <R_ext/Rdynload.h>

#include "../convert/dbc2dbf.h"

namespace {

const R_CMethodDef c_routine_table[] = {
    {"quarnelo_dbc2dbf", reinterpret_cast<DL_FUNC>(&dbc2dbf), 4, nullptr},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

extern "C" QUARNELO_EXPORT void R_init_quarnelo(DllInfo* dll) {
  R_registerRoutines(dll, c_routine_table, nullptr, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
