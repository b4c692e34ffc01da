#pragma once
// Base of the settings objects. A settings object belongs to one record of a network structure
// document (the document itself, a console, a line controller, a slot, a link or a device) and
// writes its settings as further attributes of that record's element (Save) and reads them back
// (Load). It keeps no element of its own: derived classes reach the element through their owner
// at each call, so a reloaded document is seen at once. Used by one thread at a time, as its
// document is; failures raise ErrorXML.
class CParam {
 public:
  CParam() = default;
  CParam(const CParam&) = delete;
  CParam& operator=(const CParam&) = delete;
  virtual ~CParam() = default;

  // Writes every attribute this class owns onto the owner's element, and only those.
  virtual void Save() {}
  // Reads those attributes back; an absent one leaves its field as it is.
  virtual void Load() {}
};
