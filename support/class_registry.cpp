/*
 * Keeps one process-wide map from class name to a registration record holding a factory and load
 * and store procedures, keyed without regard to ASCII letter case on names cut to 63 characters.
 * Registering, unregistering and finding all pass the name through RegistryName, so every lookup
 * sees the same cut. StoreObject writes a length byte, the name and then the object's own data;
 * LoadObject reads them back in that order, creates the instance through the factory and lets Load
 * fill it.
 */
#include "support/class_registry.h"

#include <map>

#include "platform/platform_errors.h"

namespace {

std::string RegistryName(std::string_view className) {
  return std::string(className.substr(0, kMaxClassNameLength));
}

struct CaseInsensitiveLess {
  // Only A to Z are folded, so "Abc" and "aBC" are the same key while other bytes compare as they
  // are.
  static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
  bool operator()(const std::string& a, const std::string& b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const auto x = static_cast<unsigned char>(Lower(a[i]));
      const auto y = static_cast<unsigned char>(Lower(b[i]));
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

using Registry = std::map<std::string, std::unique_ptr<tRegisterRec>, CaseInsensitiveLess>;

Registry& ClassRegistry() {
  // A function-local static is built on first use, so registrations made from other static
  // initialisers find it ready.
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterClass(std::string_view className, tRegisterRec::TFactory factory,
                   tRegisterRec::TLoadProc load, tRegisterRec::TStoreProc store) {
  // Assignment through operator[] replaces and frees an earlier record under the same name in any
  // letter case.
  ClassRegistry()[RegistryName(className)] =
      std::make_unique<tRegisterRec>(std::move(factory), std::move(load), std::move(store));
}

void UnregisterClass(std::string_view className) { ClassRegistry().erase(RegistryName(className)); }

const tRegisterRec* FindRegisteredClass(std::string_view className) {
  const auto found = ClassRegistry().find(RegistryName(className));
  return found == ClassRegistry().end() ? nullptr : found->second.get();
}

std::unique_ptr<TObject> LoadObject(TStream& stream) {
  uint8_t length;
  stream.ReadBuffer(&length, 1);
  // A length above 63 is damage; the whole name is read so the stream stays in step.
  std::string name(length, '\0');
  stream.ReadBuffer(name.data(), length);
  const tRegisterRec* registration = FindRegisteredClass(name);
  if (!registration) throw EClassNotFound("Class <" + name + "> not registered");
  std::unique_ptr<TObject> object = registration->Factory();
  registration->Load(*object, stream);
  return object;
}

void StoreObject(const TObject* object, TStream& stream) {
  if (!object) throw EClassNotFound("Nil Source Class!");
  const std::string name = RegistryName(object->ClassName());
  const tRegisterRec* registration = FindRegisteredClass(name);
  if (!registration) throw EClassNotFound("Source Class <" + name + "> not registered");
  // RegistryName keeps at most 63 characters, so the length always fits the single byte LoadObject
  // reads first.
  const auto length = static_cast<uint8_t>(name.size());
  stream.WriteBuffer(&length, 1);
  stream.WriteBuffer(name.data(), length);
  registration->Store(*object, stream);
}
