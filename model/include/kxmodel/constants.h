// Constant texts: conversion between typed values and their texts, and the
// small checks applied to field texts. Results are 0 or a negative code of
// the model's message table. A leading "'" marks a constant.
#pragma once

#include <cstddef>
#include <ctime>

int ConvertNumber(const char* text, void* value, int type);
int ParseConstant(const char* text, void* value, int type, int size, int store);
// The narrowest numeric type accepting the text (2, 3, 4, 5; 1 for a
// character constant; 0 none); the value is left in value (8 bytes).
int ClassifyNumber(const char* text, void* value);
// Writes "'" and the value into out (out_size bytes); 0, or -1 for a type
// without a text form.
int FormatConstant(char* out, std::size_t out_size, const void* value, int type);
double TextToDouble(const char* text, int* error);
int ParseRealText(const char* text, double* out);

int CheckDateTime(const char* text, int not_before_1980);
int DateTimeTextToTime(const char* text, std::time_t* out);
void TimeToDateTimeText(std::time_t t, char* out);  // out holds 15 bytes

int CheckCharacterConstant(const char* text);
int CheckDigits(const char* text);
int CheckLetters(const char* text);
int CheckLettersOrDigits(const char* text);
int CheckDayOfMonth(const char* text);
int CheckYear(const char* text);
int CheckMonthDay(const char* text);
int CheckMonthDayYear(const char* text);
int CheckWeekday(const char* text);
int IsNumberInRange(const char* text, double minimum, double maximum);
int IsWholeNumberInRange(const char* text, double minimum, double maximum);
int IsBlankText(const char* text);
int CheckPromptSpec(const char* text);
int CheckPathText(const char* text, int is_directory);
int CheckConstantText(const char* text, int value_kind);
