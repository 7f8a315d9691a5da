// vantrel.filters.rank.histbase_3d: the 3-D engine `_core_3D`.
#include "histbase/exports.h"

PyMODINIT_FUNC PyInit_histbase_3d() {
    return PyModuleDef_Init(&vantrel::histbase::engine_module<3>::definition);
}
