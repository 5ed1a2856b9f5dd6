/*
 * Keeps symbols in height-balanced (AVL) trees ordered by name. Insert descends recursively, links
 * the node at an empty slot and reports growth on the way back, where FixLeft or FixRight rotates
 * a subtree that became two levels taller on one side. The nodes themselves are linked in, not
 * copies of them, so they must outlive their place in the tree. A tree must be searched, changed
 * and checked with the same comparison that built it.
 */
#include <kxmodel/symtree.h>

#include <algorithm>
#include <cstring>
#include <new>

#include <win/text.h>

int NameCompare(const char* a, const char* b) { return lstrcmpA(a, b); }

Symbol* NewSymbolNode() {
  Symbol* s = new (std::nothrow) Symbol;
  if (!s) return nullptr;
  // Zeroing the whole struct gives null links, a null Variable and a clear Deleted flag before the
  // two nonzero fields are set.
  std::memset(s, 0, sizeof *s);
  s->Header = kNewSymbolHeader;
  s->CanDelete = 1;
  return s;
}

void DeleteSymbolNode(Symbol* node) { delete node; }

Symbol* FindTreeNode(Symbol* root, const char* name, NameCompareFn cmp) {
  while (root) {
    const int c = cmp(root->Name, name);
    if (c == 0) return root;
    root = c < 0 ? root->right : root->left;
  }
  return nullptr;
}

namespace {

// Rotations after the left subtree of *p grew too tall.
void FixLeft(Symbol** p) {
  Symbol* a = *p;
  Symbol* b = a->left;
  // Inserting C, B, A arrives here at C and makes B the root of the subtree.
  if (SymbolBalanceOf(*b) == kLeftTaller) {  // single right rotation
    a->left = b->right;
    b->right = a;
    SetSymbolBalance(*a, kBalanced);
    SetSymbolBalance(*b, kBalanced);
    *p = b;
  } else {  // double rotation
    // Inserting C, A, B arrives here: B rises from between them, with A on its left and C on its
    // right.
    Symbol* c = b->right;
    b->right = c->left;
    a->left = c->right;
    c->left = b;
    c->right = a;
    // The balance of c must be read before it is reset. If its left side was taller, a receives
    // the shorter right side and ends up right-taller.
    const int cb = SymbolBalanceOf(*c);
    SetSymbolBalance(*a, cb == kLeftTaller ? kRightTaller : kBalanced);
    SetSymbolBalance(*b, cb == kRightTaller ? kLeftTaller : kBalanced);
    SetSymbolBalance(*c, kBalanced);
    *p = c;
  }
}

// Mirror image of FixLeft; A, C, B takes the double rotation.
void FixRight(Symbol** p) {
  Symbol* a = *p;
  Symbol* b = a->right;
  if (SymbolBalanceOf(*b) == kRightTaller) {
    a->right = b->left;
    b->left = a;
    SetSymbolBalance(*a, kBalanced);
    SetSymbolBalance(*b, kBalanced);
    *p = b;
  } else {
    Symbol* c = b->left;
    b->left = c->right;
    a->right = c->left;
    c->right = b;
    c->left = a;
    const int cb = SymbolBalanceOf(*c);
    SetSymbolBalance(*a, cb == kRightTaller ? kLeftTaller : kBalanced);
    SetSymbolBalance(*b, cb == kLeftTaller ? kRightTaller : kBalanced);
    SetSymbolBalance(*c, kBalanced);
    *p = c;
  }
}

// Returns true when the subtree at *p grew in height; *found receives the
// existing node of an equal name.
bool Insert(Symbol** p, Symbol* node, NameCompareFn cmp, Symbol** found) {
  Symbol* cur = *p;
  if (!cur) {
    node->left = node->right = nullptr;
    SetSymbolBalance(*node, kBalanced);
    *p = node;
    return true;
  }
  const int c = cmp(node->Name, cur->Name);
  // Returning false stops every balance change further up, so a duplicate leaves the tree
  // untouched and the new node unlinked.
  if (c == 0) {
    *found = cur;
    return false;
  }
  if (c < 0) {
    if (!Insert(&cur->left, node, cmp, found)) return false;
    switch (SymbolBalanceOf(*cur)) {
      case kRightTaller: SetSymbolBalance(*cur, kBalanced); return false;
      case kBalanced: SetSymbolBalance(*cur, kLeftTaller); return true;
      // The rotation brings the subtree back to its height before the insertion, so the parents
      // need no change.
      default: FixLeft(p); return false;
    }
  }
  if (!Insert(&cur->right, node, cmp, found)) return false;
  switch (SymbolBalanceOf(*cur)) {
    case kLeftTaller: SetSymbolBalance(*cur, kBalanced); return false;
    case kBalanced: SetSymbolBalance(*cur, kRightTaller); return true;
    default: FixRight(p); return false;
  }
}

}  // namespace

// Null means the node was inserted; otherwise the result is the name of the node already there,
// and the caller keeps the new one.
const char* AvlInsert(Symbol** root, Symbol* node, NameCompareFn cmp) {
  Symbol* found = AvlInsertOrFind(root, node, cmp);
  return found ? found->Name : nullptr;
}

Symbol* AvlInsertOrFind(Symbol** root, Symbol* node, NameCompareFn cmp) {
  Symbol* found = nullptr;
  Insert(root, node, cmp, &found);
  return found;
}

// Swaps a node in place without rebalancing, so new_node's name must sort exactly where the key
// does; this isn't checked. The old node isn't freed. Returns -1 when the key isn't found.
int ReplaceNode(Symbol** root, Symbol* new_node, const Symbol* key, NameCompareFn cmp) {
  Symbol** slot = root;
  while (*slot) {
    const int c = cmp((*slot)->Name, key->Name);
    if (c == 0) break;
    slot = c < 0 ? &(*slot)->right : &(*slot)->left;
  }
  if (!*slot) return -1;
  Symbol* old = *slot;
  if (old == new_node) return 0;
  new_node->left = old->left;
  new_node->right = old->right;
  new_node->Header = old->Header;
  *slot = new_node;
  return 0;
}

void FreeTree(Symbol** root) {
  // Post-order deletes children before their parent, so no link is read from a deleted node.
  VisitPostOrder(*root, [](Symbol* s) { delete s; });
  *root = nullptr;
}

int TreeHeight(const Symbol* root) {
  return root ? 1 + std::max(TreeHeight(root->left), TreeHeight(root->right)) : 0;
}

int TreeNodeCount(const Symbol* root) {
  return root ? 1 + TreeNodeCount(root->left) + TreeNodeCount(root->right) : 0;
}

namespace {
bool Valid(const Symbol* n, const char* lo, const char* hi, NameCompareFn cmp, int* height) {
  if (!n) {
    *height = 0;
    return true;
  }
  // Both bounds are exclusive, so equal names make the tree invalid.
  if ((lo && cmp(lo, n->Name) >= 0) || (hi && cmp(n->Name, hi) >= 0)) return false;
  int hl = 0, hr = 0;
  if (!Valid(n->left, lo, n->Name, cmp, &hl) || !Valid(n->right, n->Name, hi, cmp, &hr)) return false;
  const int want = hl > hr ? kLeftTaller : hl == hr ? kBalanced : kRightTaller;
  if (hl - hr > 1 || hr - hl > 1 || SymbolBalanceOf(*n) != want) return false;
  if ((n->Header & 0x3FFF) != 60) return false;
  *height = 1 + std::max(hl, hr);
  return true;
}
}  // namespace

bool TreeIsValid(const Symbol* root, NameCompareFn cmp) {
  int h = 0;
  return Valid(root, nullptr, nullptr, cmp, &h);
}
