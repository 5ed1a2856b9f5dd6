// Parameter structures: the catalogue of their forms, their initial values,
// the names of the built-in types, and the two ways the structures store
// sets of telephone keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <kxmodel/types.h>

// The 64 names of the built-in type numbers 0..63 (two texts repeat; a
// lookup by name takes the first).
extern const char* const (&BuiltinTypeNames)[kBuiltinTypeCount];

// One parameter structure and its form.
struct ParamFormInfo {
  int Type;               // built-in type number
  const char* TypeName;   // entry of BuiltinTypeNames
  const char* Structure;  // built-in structure definition
  int Size;               // value bytes
  const char* FormClass;
  const char* Resource;   // dialog template
  const char* Caption;    // "%s": the variable or member name
  const char* HelpKey;
  int ReadOnly;           // 0 not taken, 1 taken, 2 taken but always clear
};
// The entry of a type, or null for a type without a parameter form.
const ParamFormInfo* FindParamForm(int type);
int ParamFormCount();
const ParamFormInfo& ParamFormAt(int i);  // i checked: out of range gives the first

// Writes the initial values of a new value of the type into a zero-filled
// buffer of size bytes (members beyond size are left); false for a type
// without a parameter form or a buffer smaller than the value.
bool InitParamValue(int type, unsigned char* value, std::size_t size);

// Key-digit masks: key value 0x10000 | (1 << key bit); the empty mask is 0.
inline constexpr std::uint32_t kKeyDigitMarker = 0x10000;
inline constexpr std::uint32_t kAllKeyDigits = 0x1FFFF;
// Key bit of a key character ("1".."9" 1..9, "0" 10, "*" 11, "#" 12,
// "A".."C" 13..15, "D" 0); -1 for another character.
int KeyDigitBit(char key);
std::uint32_t KeyDigitValue(char key);  // 0 for a character that is no key
bool KeyInDigitMask(std::uint32_t mask, char key);

// The key columns of the key grids: "1".."9", "0", "*", "#", "A".."D".
inline constexpr int kGridKeyCount = 16;
extern const char kGridKeys[kGridKeyCount];
// Key-digit value and key-map bit of grid column k (0 for k out of range
// and -1 for the bit).
std::uint32_t GridKeyDigitValue(int k);
int GridKeyMapBit(int k);

// Key-map masks: bit i for key i of "1".."9", "*", "0", "#", "A".."D",
// "SK1".."SK12".
inline constexpr int kKeyMapKeyCount = 28;
inline constexpr std::uint32_t kDialPadKeys = 0xFFF;
inline constexpr std::uint32_t kLetterKeys = 0xF000;
inline constexpr std::uint32_t kSoftKeys = 0xFFF0000;
// Name of key i, "" out of range.
const char* KeyMapKeyName(int i);
// The text of a key-map mask: keys in order, "," between them, runs of three
// or more as "first-last".
std::string FormatKeyMask(std::uint32_t mask);
// The assignment rule after mask n (1..count-1) of masks[0..count-1] was
// edited: every other mask loses its keys, then mask 0 becomes the
// complement of the others. False (nothing changed) when n is out of range.
bool AssignKeyMasks(std::uint32_t* masks, int count, int n);
// The OR of masks 1..count-1 except mask n.
std::uint32_t OtherKeyMasks(const std::uint32_t* masks, int count, int n);

// Number of blocks of the active program that use the variable.
int CountBlocksUsingVariable(const char* name);
