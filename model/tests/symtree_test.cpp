/*
 * Tests the balanced symbol trees and the program operations built on them. The first tests drive
 * the bare tree functions with nodes they make and free themselves; the rest work on a program
 * from ProgramFixture, whose Trees array is indexed by type number, so integer variables sit in
 * Trees[3]. A deleted symbol keeps its node, marked Deleted: FindSymbol passes over it,
 * FindTreeNode still returns it, and adding the name again revives it. The later tests set the
 * current page and ScopedLookup, which together decide what a lookup sees and which names are
 * accepted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <kxmodel/program.h>
#include <kxmodel/symtree.h>

#include "test_util.h"

namespace {

// Makes a node that carries nothing but a name. The copy is unchecked, so the name must fit the
// 32-byte field with its zero. A node that AvlInsert accepts is freed by FreeTree; one it turns
// down stays with the caller.
Symbol* Node(const char* name) {
  Symbol* s = NewSymbolNode();
  std::strcpy(s->Name, name);
  return s;
}

// Visits left subtree, node, right subtree, so the result is in the tree's own order. Deleted
// nodes are listed too, and a null root gives an empty list.
std::vector<std::string> InOrder(const Symbol* n) {
  std::vector<std::string> out;
  struct Walk {
    static void Go(const Symbol* n, std::vector<std::string>& o) {
      if (!n) return;
      Go(n->left, o);
      o.push_back(n->Name);
      Go(n->right, o);
    }
  };
  Walk::Go(n, out);
  return out;
}

TEST(SymbolTree, InsertionRotatesAndStaysBalanced) {
  Symbol* root = nullptr;
  // After d, node b has height 1 on its left and 2 on its right, which is still balanced. Only e
  // makes c lean by two, so the rotation happens below b and the root stays. Checking after each
  // insert names the step that broke the tree.
  for (const char* n : {"b", "a", "c", "d", "e"}) {
    EXPECT_EQ(AvlInsert(&root, Node(n)), nullptr);
    EXPECT_TRUE(TreeIsValid(root)) << n;
  }
  // e rotates c, d, e: d becomes the parent of c and e.
  ASSERT_STREQ(root->Name, "b");
  ASSERT_STREQ(root->right->Name, "d");
  EXPECT_STREQ(root->right->left->Name, "c");
  EXPECT_STREQ(root->right->right->Name, "e");
  FreeTree(&root);
  EXPECT_EQ(root, nullptr);
}

TEST(SymbolTree, EqualNameReturnsTheNodeInTheTree) {
  Symbol* root = nullptr;
  Symbol* first = Node("x");
  AvlInsert(&root, first);
  AvlInsert(&root, Node("a"));
  Symbol* dup = Node("x");
  // AvlInsert returns null when it links the node in, and otherwise the Name inside the node
  // already there. The duplicate was not taken over, so the test must delete it itself.
  EXPECT_EQ(AvlInsert(&root, dup), first->Name);
  EXPECT_EQ(TreeNodeCount(root), 2);
  DeleteSymbolNode(dup);
  FreeTree(&root);
}

TEST(SymbolTree, ReplaceNodeTakesOverLinksAndHeader) {
  Symbol* root = nullptr;
  for (const char* n : {"m", "c", "t"}) AvlInsert(&root, Node(n));
  Symbol* c = FindTreeNode(root, "c");
  Symbol* repl = Node("c");
  // The replacement takes c's place under m, while c is unlinked but not freed. It must live until
  // its Header has been compared, and is deleted by hand below.
  ASSERT_EQ(ReplaceNode(&root, repl, c), 0);
  EXPECT_EQ(root->left, repl);
  EXPECT_EQ(repl->Header, c->Header);
  Symbol* none = Node("q");
  // A node that is not in the tree gives -1 and remains the caller's to delete.
  EXPECT_EQ(ReplaceNode(&root, none, none), -1);
  DeleteSymbolNode(c);
  DeleteSymbolNode(none);
  FreeTree(&root);
}

// Random inserts, deletes and revivals through the program, checked against
// a reference map after every step.
TEST(SymbolTree, RandomisedOperationsKeepOrderAndBalance) {
  ProgramFixture f;
  TProgram& p = *f.program;
  // Counted before the first step, because a new program already has nodes in this tree and the
  // totals at the end must allow for them.
  const int system = TreeNodeCount(p.Trees[3]);  // the integer system variables
  std::mt19937 rng(12345);
  // The model: live holds each usable name with its node address, dead the names whose nodes are
  // still in the tree but marked deleted. A name is in at most one of them.
  std::map<std::string, Symbol*> live;
  std::map<std::string, Symbol*> dead;
  for (int step = 0; step < 1500; ++step) {
    char name[16];
    // Seven letters times 200 numbers give 1400 possible names, few enough for 1500 steps to hit
    // many of them again. Names such as va5 and vA5 are separate keys in the maps, so the tree
    // must keep them apart as well.
    std::snprintf(name, sizeof name, "v%c%d", "aAbBzZ_"[rng() % 7], static_cast<int>(rng() % 200));
    const int op = static_cast<int>(rng() % 3);
    // A name that is not live is added when op is 0 or 1 and left alone when it is 2. A live name
    // is deleted whatever op says.
    if (op < 2 && !live.count(name)) {
      Symbol* s = AddVariable(p, name, 3);
      ASSERT_NE(s, nullptr) << name;
      if (dead.count(name)) {
        EXPECT_EQ(s, dead[name]) << "revival reuses the node";
        dead.erase(name);
      }
      EXPECT_EQ(s->Deleted, 0);
      live[name] = s;
    } else if (live.count(name)) {
      ASSERT_EQ(p.DeleteSymbol(name, 3), 0);
      dead[name] = live[name];
      live.erase(name);
    }
    ASSERT_TRUE(TreeIsValid(p.Trees[3])) << "step " << step;
  }
  std::vector<std::string> names = InOrder(p.Trees[3]);
  // Deletion never shrinks the tree, so dead names count here, whereas CountLiveSymbols below
  // leaves them out.
  EXPECT_EQ(names.size(), live.size() + dead.size() + system);
  // The order is judged with NameCompare, since plain string comparison need not agree with it.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return NameCompare(a.c_str(), b.c_str()) < 0;
  }));
  EXPECT_EQ(p.CountLiveSymbols(3), static_cast<int>(live.size()) + system);
}

TEST(SymbolTree, InsertingALiveNameIsRefused) {
  ProgramFixture f;
  TProgram& p = *f.program;
  Symbol* a = AddVariable(p, "Apples", 3);
  ASSERT_NE(a, nullptr);
  Symbol proto;
  SymbolInit(&proto, "Apples", 1, 3, 1, 0, 0, 0, 0);
  EXPECT_EQ(p.InsertSymbol(proto, 3, 1), nullptr);
  EXPECT_EQ(p.FindSymbol("Apples", 3), a);
  EXPECT_TRUE(TreeIsValid(p.Trees[3]));
}

TEST(SymbolTree, SymbolImageOffsets) {
  Symbol s;
  ASSERT_TRUE(SymbolInit(&s, "Total", 1, 3, 1, 0, 2, 5, 1));
  s.RefCnt = 7;
  s.NotInCode = 1;
  // Any non-null pointer will do: the image stores only a mark that a value exists, not the
  // address. Reading it back therefore sets has_value and leaves Variable null.
  s.Variable = &s;
  unsigned char img[kSymbolImageSize];
  WriteSymbolImage(s, img);
  // The word is stored low byte first, 0x3C at offset 8 and 0x40 at offset 9.
  EXPECT_EQ(img[8] | img[9] << 8, 0x403C);
  EXPECT_STREQ(reinterpret_cast<char*>(img + 10), "Total");
  EXPECT_EQ(img[44], 3);
  EXPECT_EQ(img[52], 7);
  EXPECT_EQ(img[54], 1);
  EXPECT_EQ(img[60], 1);  // value mark
  EXPECT_EQ(img[64], 2);
  EXPECT_EQ(img[66], 5);
  EXPECT_EQ(img[68], 1);
  Symbol back;
  bool has_value = false;
  ReadSymbolImage(img, back, &has_value);
  EXPECT_TRUE(has_value);
  EXPECT_EQ(back.Variable, nullptr);
  EXPECT_STREQ(back.Name, "Total");
  EXPECT_EQ(back.ArraySize, 5);
  // A name that does not fit the 32-byte field is refused.
  EXPECT_FALSE(SymbolInit(&s, "abcdefghijabcdefghijabcdefghijXY", 1, 3, 1, 0, 0, 0, 0));
  // 31 characters and the closing zero fill the field exactly; the name above has 32 and would
  // need 33 bytes.
  EXPECT_TRUE(SymbolInit(&s, "abcdefghijabcdefghijabcdefghijX", 1, 3, 1, 0, 0, 0, 0));
}

TEST(Symbols, RenameKeepsTheAddressAndLeavesATombstone) {
  ProgramFixture f;
  TProgram& p = *f.program;
  Symbol* x = AddVariable(p, "x", 3);
  // A symbol in use can be renamed, though DeleteSymbol would refuse it with -109.
  x->RefCnt = 1;
  ASSERT_EQ(p.RenameSymbol(x, "y"), 0);
  EXPECT_STREQ(x->Name, "y");
  EXPECT_EQ(p.FindSymbol("y", 3), x);
  EXPECT_EQ(p.FindSymbol("x", 3), nullptr);
  Symbol* tomb = FindTreeNode(p.Trees[3], "x");
  ASSERT_NE(tomb, nullptr);
  EXPECT_EQ(tomb->Deleted, 1);
  EXPECT_TRUE(TreeIsValid(p.Trees[3]));
  Symbol* x2 = AddVariable(p, "x", 3);
  EXPECT_EQ(x2, tomb);
  // Renaming onto a deleted name puts the symbol in that node's place.
  ASSERT_EQ(p.DeleteSymbol("x", 3), 0);
  // The symbol is called "y" at this point, and the name "x" belongs only to the node deleted just
  // above.
  ASSERT_EQ(p.RenameSymbol(x, "x"), 0);
  EXPECT_EQ(p.FindSymbol("x", 3), x);
  EXPECT_TRUE(TreeIsValid(p.Trees[3]));
  EXPECT_EQ(p.RenameSymbol(x, "Error"), -168);
  EXPECT_EQ(p.RenameSymbol(x, "1x"), -103);
}

TEST(Symbols, DeleteRules) {
  ProgramFixture f;
  TProgram& p = *f.program;
  Symbol* v = AddVariable(p, "Count", 3);
  v->RefCnt = 1;
  // A reference blocks deletion with -109 and leaves the symbol live. The other results are -110
  // for a system symbol, -1 for an unknown name and 0 once the count is back at zero.
  EXPECT_EQ(p.DeleteSymbol("Count", 3), -109);
  EXPECT_EQ(v->Deleted, 0);
  v->RefCnt = 0;
  EXPECT_EQ(p.DeleteSymbol("Error", 2), -110);
  EXPECT_EQ(p.DeleteSymbol("Nothing", 3), -1);
  EXPECT_EQ(p.DeleteSymbol("Count", 3), 0);
}

TEST(Symbols, PageVisibility) {
  ProgramFixture f;
  TProgram& p = *f.program;
  Symbol page1{}, page2{};
  SymbolInit(&page1, "P1", 1, 41, 0, 0, 0, 0, 0);
  SymbolInit(&page2, "Main", 1, 41, 0, 0, 0, 0, 0);
  ASSERT_NE(AddVariable(p, "P1$v", 3), nullptr);
  ASSERT_NE(AddVariable(p, "P2$v", 3), nullptr);
  // "P" is only the beginning of "P1". The lookup on page P1 must not accept it, although
  // CheckIdentifier does accept a shortened prefix.
  ASSERT_NE(AddVariable(p, "P$v", 3), nullptr);
  ASSERT_NE(p.CreateDazozEroruSymbol("B1"), nullptr);
  p.SetCurrentPage(&page1);
  EXPECT_EQ(p.OnMain, 0);
  EXPECT_NE(p.FindSymbol("P1$v", 3), nullptr);
  EXPECT_EQ(p.FindSymbol("P2$v", 3), nullptr);
  EXPECT_EQ(p.FindSymbol("P$v", 3), nullptr);
  EXPECT_EQ(p.FindSymbol("B1", 34), nullptr);
  p.SetCurrentPage(&page2);
  EXPECT_EQ(p.OnMain, 1);
  EXPECT_EQ(p.FindSymbol("P1$v", 3), nullptr);
  EXPECT_NE(p.FindSymbol("B1", 34), nullptr);
  // Only the exact spelling "Main" sets OnMain; "main" is a page like the others. With
  // ScopedLookup off, names are then found whatever the page.
  Symbol lower{};
  SymbolInit(&lower, "main", 1, 41, 0, 0, 0, 0, 0);
  p.SetCurrentPage(&lower);
  EXPECT_EQ(p.OnMain, 0);
  p.ScopedLookup = 0;
  EXPECT_NE(p.FindSymbol("B1", 34), nullptr);
  EXPECT_NE(p.FindSymbol("P2$v", 3), nullptr);
}

TEST(Symbols, FindSymbolOfKindsByStructureSize) {
  ProgramFixture f;
  TProgram& p = *f.program;
  ASSERT_NE(AddVariable(p, "mail", 8), nullptr);
  // The first two members are bit sets of user types, empty here, so the match rests on the size
  // in the last one: a type 8 value has 164 bytes. Asking for 163 finds nothing.
  SymbolKindMask by_size{0, 0, 2, 164};
  EXPECT_NE(p.FindSymbolOfKinds("mail", by_size), nullptr);
  SymbolKindMask other{0, 0, 2, 163};
  EXPECT_EQ(p.FindSymbolOfKinds("mail", other), nullptr);
  StructDef* d = p.CreateStructDef("Order", 0, 0, 0);
  p.AppendStructMember(d, "Qty", 3, 1);
  Symbol* o = AddVariable(p, "order", d->TypeNum);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(d->RefCnt, 1);
  EXPECT_EQ(p.FindSymbolOfKinds("order", SymbolKindMask{0, 0, -1, 0}), o);
  EXPECT_EQ(p.FindSymbolOfKinds("order", SymbolKindMask{1u, 0, 2, 0}), o);  // type 100 in the set
  // With 0 in the third member a structure variable is not matched, even with every type bit set.
  EXPECT_EQ(p.FindSymbolOfKinds("order", SymbolKindMask{0xFFFFFFFF, 0xFFFFFFFF, 0, 0}), nullptr);
}

// One name to check, the page made current for it, the ScopedLookup setting and the expected code,
// where 0 means accepted.
struct IdentCase {
  const char* name;
  const char* page;  // null: on Main
  int scoped;
  int want;
};

TEST(Symbols, CheckIdentifierCodes) {
  ProgramFixture f;
  TProgram& p = *f.program;
  // The structure, the custom type and the block on page Sales exist so that the cases below have
  // something to clash with.
  StructDef* d = p.CreateStructDef("Order", 0, 0, 0);
  ASSERT_NE(d, nullptr);
  auto* custom = new CustomDazozEroruType{};
  std::strcpy(custom->Name, "MyBlock");
  p.CustomTypes = custom;
  ASSERT_NE(p.CreateDazozEroruSymbol("Sales$ERROR"), nullptr);
  const IdentCase cases[] = {
      {"", nullptr, 1, -103},
      {"_", nullptr, 1, -103},
      {"1abc", nullptr, 1, -103},
      {"a-b", nullptr, 1, -103},
      {"a$b", nullptr, 1, -103},  // '$' on Main
      {"abc", nullptr, 1, 0},
      {"_x", nullptr, 1, 0},
      {"__x", nullptr, 1, -149},
      {"integer", nullptr, 1, -149},
      {"VMenu", nullptr, 1, -149},
      {"VMENU", nullptr, 1, -149},
      {"abcdefghijabcdefghijabcdefghij", nullptr, 1, 0},  // 30: the limit
      {"abcdefghijabcdefghijabcdefghijK", nullptr, 1, -148},
      {"ERROR", nullptr, 1, 0},  // no block "ERROR" on Main
      {"Order", nullptr, 1, -167},
      {"MyBlock", nullptr, 1, -171},
      {"Sales$count", "Sales", 1, 0},
      {"Sales$", "Sales", 1, -103},
      {"Sal$count", "Sales", 1, 0},        // compared over the prefix's length
      {"Sam$count", "Sales", 1, -103},
      {"SalesX$count", "Sales", 1, -103},  // longer than the page name
      {"Sales$ERROR", "Sales", 1, -149},   // the page's block ERROR exists
      {"Sales$integer", "Sales", 1, -149},
      {"Sales$integer", "Sales", 0, 0},    // without scoping the whole name is checked
  };
  for (const IdentCase& c : cases) {
    SCOPED_TRACE(c.name);
    Symbol page{};
    SymbolInit(&page, c.page ? c.page : "Main", 1, 41, 0, 0, 0, 0, 0);
    p.SetCurrentPage(&page);
    p.ScopedLookup = c.scoped;
    EXPECT_EQ(p.CheckIdentifier(c.name, 30, '_'), c.want);
  }
  // The last page object ended with the loop body, so the program must not be left holding its
  // address.
  p.SetCurrentPage(nullptr);
  p.ScopedLookup = 1;
}

TEST(Symbols, CheckNewNameAndStructureNames) {
  ProgramFixture f;
  TProgram& p = *f.program;
  p.OnMain = 1;
  EXPECT_EQ(p.CheckNewName("Error", 30, '_'), -168);
  EXPECT_EQ(p.CheckNewName("Fresh", 30, '_'), 0);
  // The last argument is the punctuation allowed inside the name: '.' passes here because it was
  // asked for.
  EXPECT_EQ(p.CheckNewName("a.b", 30, '.'), 0);
  EXPECT_EQ(p.CheckStructName("Order"), 0);
  EXPECT_EQ(p.CheckStructName("_"), -117);
  // These 30 characters are within the limit CheckIdentifier was given above, but too long for a
  // structure name.
  EXPECT_EQ(p.CheckStructName("abcdefghijabcdefghijabcdefghij"), -154);
  EXPECT_EQ(p.CheckStructName("MsgStruct"), -167);
  EXPECT_EQ(p.CheckStructName("Done"), -168);
  EXPECT_EQ(p.CheckStructName("HUNGUP"), -149);
  const StructDef* mail = p.FindStructDef(8);
  // The second argument is the definition the member would join. With null, only the name itself
  // is judged, here a reserved word and a blank.
  EXPECT_EQ(CheckMemberName("Queue", mail), -153);
  EXPECT_EQ(CheckMemberName("goto", nullptr), -149);
  EXPECT_EQ(CheckMemberName("a b", nullptr), -114);
}

}  // namespace
