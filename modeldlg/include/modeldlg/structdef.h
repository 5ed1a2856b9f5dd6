// Structure definitions and their members, on the program's structure list
// (TProgram::Structures): creation, deletion, member chains, used-type sets,
// offsets, sizes and the list-box lines of the structure dialogs. Every
// operation that takes a program uses the active program when given none.
#pragma once

#include <cstddef>
#include <cstdint>

#include <win/types.h>

#include <kxmodel/records.h>

class TProgram;

// A new user structure at the head of the program's list with the program's
// next structure type number; null when memory runs out. A name longer than
// the field is cut to 29 characters (the dialogs check names first).
StructDef* CreateStructDef(const char* name, int cant_delete, int members_invisible,
                           TProgram* program = nullptr, int from_header = 0);
// 0 deleted; -112 still used (RefCnt non-zero, nothing changes); -1 no
// definition of that name.
int DeleteStructDef(const char* name, TProgram* program = nullptr);
// Frees every record of a member chain, comments included.
void FreeStructMembers(StructMember* first);

// A new member numbered from the definition's NextStructMemNum (which then
// grows); not yet in the chain. Size is kept for *STRING, 1 otherwise. The
// name is cut to the field. Null when memory runs out or def is null.
StructMember* StructDefNewMember(const char* name, int type, int size, StructDef* def);
// Chain edits by 0-based position; 0, or -1 with the chain unchanged.
int InsertStructMemberBefore(int position, StructMember** head, StructMember* member);
int InsertStructMember(int position, StructMember** head, StructMember* member);
int RemoveStructMember(int position, StructMember** head);
StructMember* StructDefMemberAt(int n, const StructDef* def);

// The used-type set of a definition: set[0] types 0..31, set[1] 32..63.
int CollectStructTypes(std::uint32_t set[2], int type);
int UncollectStructType(std::uint32_t set[2], int type, const StructMember* first_remaining);
// Adds a member to the definition's chain at the end and to its used-type
// set; the member is made by StructDefNewMember. Null when memory runs out.
StructMember* AddStructMember(StructDef* def, const char* name, int type, int size);
// Removes the member at position from the chain and the used-type set;
// 0 or -1 (no member there).
int DeleteStructMemberAt(StructDef* def, int position);

// "%03d: %s %s %d": 1-based position, name, type name, size. Bounded by
// size; an unknown type number shows as "?".
void FormatStructMemberLine(const StructMember* member, int position, char* buffer, std::size_t size);
// Adds the line of every member (numbered from 1) to a list box.
void ListStructMembers(const StructDef* def, HWND list_box);
// Adds the name of every definition whose CantDelete is 0, in list order.
void ListStructDefNames(const StructDef* first, HWND list_box);

// Size of one member in a value (*STRING its Size, else the type's size).
int StructMemberSize(const StructMember* m);
// Byte offset of "member" or "member.submember" in a value of def, -1 when
// a part does not resolve; *member_out (when given) receives the member.
int StructDefMemberOffset(const StructDef* def, const char* path, StructMember** member_out,
                          TProgram* program = nullptr);
int StructDefTotalSize(const StructDef* def);

// The member of a structure type with that number, or null.
StructMember* FindStructMember(int type, int elem_num, TProgram* program);
// The member's number; 0 when no member has that name; -1 when the type has
// no definition.
int StructMemberNum(int type, const char* member_name, TProgram* program = nullptr);
