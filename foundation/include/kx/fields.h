// Named, typed fields of a text record. A field owns its value as raw bytes
// of a fixed width (numbers least significant byte first), turns it into the
// text that stands in a record line and parses that text back.
#pragma once
#include <cstdint>
#include <string>
#include <windows.h>

// The field descriptor: width in bytes, type code and a name of at most 32
// characters.
struct tagELEMENT {
  WORD wLength;
  int32_t nType;
  char szName[33];

  tagELEMENT();
  tagELEMENT(const char* pszName, WORD wWidth, int32_t nTypeCode);
};
typedef tagELEMENT ELEMENT;

// Type codes.
enum {
  KXFT_UCHAR = 1,
  KXFT_SHORT = 2,
  KXFT_LONG = 3,  // also BOOL_Field
  KXFT_STRING = 4,
  KXFT_FLOAT = 6,
  KXFT_DOUBLE = 7,
};

class AbstrField {
 public:
  explicit AbstrField(const tagELEMENT& descr);
  AbstrField(const tagELEMENT& descr, const void* pInitial);
  AbstrField(const AbstrField& other);
  AbstrField& operator=(const AbstrField& other);
  virtual ~AbstrField();

  virtual void SetValue(const void* p);      // copies the width from p
  virtual void StoreValue(void* pMem) const;  // clears the width at pMem, copies the value
  virtual void LoadValue(const void* pMem);
  virtual const std::string& ToText() = 0;
  // Appends the text ToText gives to out.
  virtual void AppendText(std::string& out) { out += ToText(); }
  virtual BOOL FromText(const char* pszText) = 0;
  virtual AbstrField* Clone() const;  // null for the base
  virtual BOOL IsValid() const { return TRUE; }
  virtual int Reserved() const { return 0; }

  // Equal values byte for byte over this field's width; a narrower other
  // field is not equal.
  bool operator==(const AbstrField& other) const;
  bool operator!=(const AbstrField& other) const { return !(*this == other); }
  // Writes "name = text ;" and a line feed to the standard output.
  void Dump();

  const BYTE* GetValue() const { return m_pValue; }
  WORD GetWidth() const { return ElementDescr.wLength; }
  const char* GetName() const { return ElementDescr.szName; }
  int32_t GetType() const { return ElementDescr.nType; }

  tagELEMENT ElementDescr;

 protected:
  BYTE* m_pValue;
};

class UCHAR_Field : public AbstrField {
 public:
  explicit UCHAR_Field(const char* pszName);
  UCHAR_Field(const char* pszName, const void* pInitial);
  const std::string& ToText() override;
  BOOL FromText(const char* pszText) override;
  AbstrField* Clone() const override;
  BYTE Get() const { return m_pValue[0]; }

 private:
  std::string m_Text;
};

class SHORT_Field : public AbstrField {
 public:
  explicit SHORT_Field(const char* pszName);
  SHORT_Field(const char* pszName, const void* pInitial);
  const std::string& ToText() override;
  void AppendText(std::string& out) override;
  BOOL FromText(const char* pszText) override;
  AbstrField* Clone() const override;
  int16_t Get() const;
  void Set(int16_t v);  // SetValue with the number itself

 private:
  std::string m_Text;
};

class LONG_Field : public AbstrField {
 public:
  explicit LONG_Field(const char* pszName);
  LONG_Field(const char* pszName, const void* pInitial);
  const std::string& ToText() override;
  void AppendText(std::string& out) override;
  BOOL FromText(const char* pszText) override;
  AbstrField* Clone() const override;
  int32_t Get() const;
  void Set(int32_t v);  // SetValue with the number itself

 private:
  std::string m_Text;
};

// A text of nLength bytes including the terminating zero.
class STRING_Field : public AbstrField {
 public:
  STRING_Field(const char* pszName, WORD nLength);
  STRING_Field(const char* pszName, WORD nLength, const void* pInitial);
  void SetValue(const void* p) override;
  void StoreValue(void* pMem) const override;
  void LoadValue(const void* pMem) override;
  const std::string& ToText() override;
  void AppendText(std::string& out) override;
  BOOL FromText(const char* pszText) override;
  AbstrField* Clone() const override;
  const char* Get() const { return reinterpret_cast<const char*>(m_pValue); }

 private:
  std::string m_Text;
};

class BOOL_Field : public AbstrField {
 public:
  explicit BOOL_Field(const char* pszName);
  BOOL_Field(const char* pszName, const void* pInitial);
  const std::string& ToText() override;
  BOOL FromText(const char* pszText) override;
  AbstrField* Clone() const override;
  int32_t Get() const;

 private:
  std::string m_Text;
};

class FLOAT_Field : public AbstrField {
 public:
  explicit FLOAT_Field(const char* pszName);
  FLOAT_Field(const char* pszName, const void* pInitial);
  const std::string& ToText() override;
  BOOL FromText(const char* pszText) override;
  AbstrField* Clone() const override;
  float Get() const;

 private:
  std::string m_Text;
};

class DOUBLE_Field : public AbstrField {
 public:
  explicit DOUBLE_Field(const char* pszName);
  DOUBLE_Field(const char* pszName, const void* pInitial);
  const std::string& ToText() override;
  BOOL FromText(const char* pszText) override;
  AbstrField* Clone() const override;
  double Get() const;

 private:
  std::string m_Text;
};
