#pragma once
// The root of the system's object model: run-time class names, and the assignable
// (persistent) objects that can publish extra binary properties to a form filer.

#include <functional>
#include <string>

class TStream;

class TObject {
 public:
  virtual ~TObject() = default;
  // The class name as written to streams; every streamable class overrides it.
  virtual std::string ClassName() const { return "TObject"; }
};

// Receives the extra binary properties an object publishes; a form writer or reader implements it.
class TFiler {
 public:
  using TStreamProc = std::function<void(TStream&)>;
  virtual ~TFiler() = default;
  virtual void DefineBinaryProperty(const std::string& name, TStreamProc readData,
                                    TStreamProc writeData, bool hasData) = 0;
};

class TPersistent : public TObject {
 public:
  std::string ClassName() const override { return "TPersistent"; }
  // Copies source into this object; without a rule of its own it asks the source (AssignTo).
  virtual void Assign(const TPersistent& source);
  virtual void DefineProperties(TFiler& filer);

 protected:
  // Raises EConvertError "Cannot assign a SOURCE to a DEST" when no class knows the copy.
  virtual void AssignTo(TPersistent& dest) const;
};
