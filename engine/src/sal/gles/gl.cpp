#include "sal/gles/gl.h"

#include <cstring>

namespace qor::sal::gles {

namespace {
TDispatch MakeReal() {
  TDispatch t{};
#define QOR_GL_FN(ret, name, params, args) t.name = &::gl##name;
#include "sal/gles/gl_functions.inc"
#undef QOR_GL_FN
  return t;
}
const TDispatch sReal = MakeReal();
}  // namespace

const TDispatch* gCurrent = &sReal;

const TDispatch& Real() { return sReal; }

const TDispatch* SetDispatch(const TDispatch* table) {
  const TDispatch* old = gCurrent;
  gCurrent = table ? table : &sReal;
  return old;
}

bool HasExtension(const char* name) {
  if (!name || !*name) return false;
  const char* all = reinterpret_cast<const char*>(GL().GetString(GL_EXTENSIONS));
  if (!all) return false;
  const size_t len = std::strlen(name);
  for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += len) {
    const bool startsWord = p == all || p[-1] == ' ';
    const bool endsWord = p[len] == '\0' || p[len] == ' ';
    if (startsWord && endsWord) return true;
  }
  return false;
}

}  // namespace qor::sal::gles
