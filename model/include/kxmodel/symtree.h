// Symbol trees: binary search trees of Symbol nodes ordered by name and
// balanced by the AVL rule (balance kept in the node's Header).
#pragma once

#include <kxmodel/records.h>

using NameCompareFn = int (*)(const char*, const char*);

// The one name order of the model: the platform's lstrcmpA.
int NameCompare(const char* a, const char* b);

// A zeroed node with Header 0x403C and CanDelete 1; null when memory runs out.
Symbol* NewSymbolNode();
void DeleteSymbolNode(Symbol* node);

// The node of that name (deleted or not), or null.
Symbol* FindTreeNode(Symbol* root, const char* name, NameCompareFn cmp = NameCompare);

// Inserts node under its own Name. When a node of that name is already in the
// tree nothing changes and that node's Name is returned; else null.
const char* AvlInsert(Symbol** root, Symbol* node, NameCompareFn cmp = NameCompare);
// The same, giving the node of that name already in the tree (or null).
Symbol* AvlInsertOrFind(Symbol** root, Symbol* node, NameCompareFn cmp = NameCompare);

// Puts new_node in the place of the node named like key: the parent's link
// (or the root) then points to new_node, which takes the old node's links and
// Header. 0, or -1 when no node has that name.
int ReplaceNode(Symbol** root, Symbol* new_node, const Symbol* key, NameCompareFn cmp = NameCompare);

// Frees every node, children first, and clears the root.
void FreeTree(Symbol** root);

// Visits every node children first (left, right, node). The visitor may not
// change the tree's shape.
template <typename F>
void VisitPostOrder(Symbol* node, F&& f) {
  if (!node) return;
  VisitPostOrder(node->left, f);
  VisitPostOrder(node->right, f);
  f(node);
}

// Visits every node in name order (left, node, right). The visitor may not
// change the tree's shape.
template <typename F>
void VisitInOrder(Symbol* node, F&& f) {
  if (!node) return;
  VisitInOrder(node->left, f);
  f(node);
  VisitInOrder(node->right, f);
}

// Height of a tree and whether every node's balance and order hold (checks).
int TreeHeight(const Symbol* root);
bool TreeIsValid(const Symbol* root, NameCompareFn cmp = NameCompare);
int TreeNodeCount(const Symbol* root);
