"""Shared pieces of the table generators: C++ text literals, the parameter row
record written with named fields, and the parameter-data layouts."""
