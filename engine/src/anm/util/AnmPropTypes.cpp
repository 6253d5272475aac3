// The property types of the module's table records, built once here, at
// static initialisation: bind groups and group headers can then be stored in
// property tables anywhere in the engine.
#include "anm/util/BindList.h"
#include "anm/util/anmTableHeaders.h"

QOR_PROP_TYPE_INSTANTIATE(::qor::anm::CBindGrp<::qor::anm::TBindAnim>::TInfo);
QOR_PROP_TYPE_INSTANTIATE(::qor::anm::CBindGrp<::qor::anm::TBindMixer>::TInfo);
QOR_PROP_TYPE_INSTANTIATE(::qor::anmPropHeader);
QOR_PROP_TYPE_INSTANTIATE(::qor::anmBoneHeader);
QOR_PROP_TYPE_INSTANTIATE(::qor::anmPropsGroup);
