// vantrel.filters.rank.histbase: the 2-D engine `_core`.
#include "histbase/exports.h"

PyMODINIT_FUNC PyInit_histbase() {
    return PyModuleDef_Init(&vantrel::histbase::engine_module<2>::definition);
}
