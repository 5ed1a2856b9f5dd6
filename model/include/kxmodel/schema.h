// Structure schema records: the value of a built-in data type as one text
// line of named, typed fields lying in value order in the value memory,
// one record class per type and layout version, and the structure-value
// save and load over them.
#pragma once

#include <cstddef>
#include <string>

#include <win/types.h>

class AbstrRecord;
class ProgLineSource;
class ProgLineSink;

// The file version level of a program version: 1 to 17; a version in no
// range gives previous.
int StructureLevelFor(double version, int previous);
void SetStructureVersionLevel(int level);
int StructureVersionLevel();

// Builds the fields of a class (by name, e.g. "KXvls_Menu") into an empty
// record; false for an unknown class.
bool BuildSchemaRecord(const char* class_name, AbstrRecord& record);
// The class the save writes for a type, and the class the load reads for a
// type at a level; null when none.
const char* WrittenSchemaClass(int type);
const char* ReadSchemaClass(int type, int level);
int SchemaWidth(const char* class_name);

// One line with "<" "," ">"; 1 written, 0 when the write failed.
int WriteStructRecord(AbstrRecord& record, ProgLineSink* out);
// 2 the line "NoMatch", 1 a full record, 0 a malformed line or the end.
int ReadStructRecord(AbstrRecord& record, ProgLineSource* in);

// 0 done (also after Continue at a refusal), 9754 stopped.
int SaveStructureValue(int type, const void* value, std::size_t size, const char* name, ProgLineSink* out,
                       WORD* warn);
// value points to the destination's pointer (types 41 and 43: the page
// value whose pointer is cleared and type word set).
int LoadStructureValue(int type, void** value, std::size_t size, const char* name, ProgLineSource* in,
                       WORD* warn);
