/*
 * Assign hands the copy to the source's AssignTo, whose default raises EConvertError naming both
 * classes; DefineProperties publishes nothing.
 */
#include "platform/object.h"

#include "platform/platform_errors.h"

void TPersistent::Assign(const TPersistent& source) { source.AssignTo(*this); }

void TPersistent::DefineProperties(TFiler&) {}

void TPersistent::AssignTo(TPersistent& dest) const {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " + dest.ClassName());
}
