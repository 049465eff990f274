#pragma once
// The classes whose instances an object list can write to a stream and read back, found by
// name regardless of letter case. Names longer than 63 characters are cut to 63.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/object.h"
#include "platform/stream.h"

class tRegisterRec : public TObject {
 public:
  using TFactory = std::function<std::unique_ptr<TObject>()>;
  using TLoadProc = std::function<void(TObject&, TStream&)>;
  using TStoreProc = std::function<void(const TObject&, TStream&)>;

  tRegisterRec(TFactory factory, TLoadProc load, TStoreProc store)
      : Factory(std::move(factory)), Load(std::move(load)), Store(std::move(store)) {}
  std::string ClassName() const override { return "tRegisterRec"; }

  TFactory Factory;  // a default-initialised instance
  TLoadProc Load;
  TStoreProc Store;
};

constexpr size_t kMaxClassNameLength = 63;

// Registers (or replaces) a class under its name.
void RegisterClass(std::string_view className, tRegisterRec::TFactory factory,
                   tRegisterRec::TLoadProc load, tRegisterRec::TStoreProc store);
void UnregisterClass(std::string_view className);
// nullptr when the name has no registration.
const tRegisterRec* FindRegisteredClass(std::string_view className);

// Reads a name and the object's own data; raises EClassNotFound "Class <%s> not registered".
std::unique_ptr<TObject> LoadObject(TStream& stream);
// Writes the name and the object's own data; raises EClassNotFound "Nil Source Class!" for
// no object and "Source Class <%s> not registered" for an unknown class.
void StoreObject(const TObject* object, TStream& stream);
