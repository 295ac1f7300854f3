/*
 * Holds the single registered maker function for model file-load records and calls it on each
 * lookup.
 */
#include "world/mesh/ModelFileLoads.h"

namespace quor::world {

namespace {
ModelFileLoads* (*g_source)() = nullptr;
}  // namespace

ModelFileLoads* ModelFileLoads::Registered() { return g_source ? g_source() : nullptr; }

void ModelFileLoads::Register(ModelFileLoads* (*source)()) { g_source = source; }

}  // namespace quor::world
