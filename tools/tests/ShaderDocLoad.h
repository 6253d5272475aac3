#pragma once
// The loader the render manager calls for a shader document the test holds
// in memory: the document comes as the loader's argument.

#include "ToolRes.h"
#include "dtl/any.h"
#include "gal/Shader.h"
#include "res/CResLock.h"

namespace tooltest {

inline bool LoadShaderDoc(qor::gal::CResource* resource, const qor::dtl::any& arg)
{
    qor::tools::CToolRes* const* doc = arg.get<qor::tools::CToolRes*>();
    return doc && static_cast<qor::gal::CShader*>(resource)->Init(qor::res::CResLock(*doc));
}

} // namespace tooltest
