// What pulled in what, as a graph in Graphviz's DOT language for `dot
// -Tsvg`: the modules as boxes in one cluster per library (the object files
// in one of their own), an edge labelled with the name that pulled a module
// in, and the names nothing defines as red ellipses.
#include <cstdio>
#include <string>

#include "cli/commands.h"

namespace tx::cli {
namespace {

// A byte string as a quoted DOT string that Graphviz shows as the bytes
// read: a backslash escaped (in a label "\L" and its like mean something),
// & written as an entity (Graphviz reads entities in every string), bytes
// from 0x80 up as the Latin-1 character of their value, control bytes as
// \xNN in the text.
std::string dot_quoted(std::string_view bytes) {
  std::string out = "\"";
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    char buf[16];
    if (byte == '"') {
      out += "\\\"";
    } else if (byte == '\\') {
      out += "\\\\";
    } else if (byte == '&') {
      out += "&amp;";
    } else if (byte >= 0x80) {
      std::snprintf(buf, sizeof buf, "&#%u;", byte);
      out += buf;
    } else if (byte < 0x20 || byte == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\\\x%02X", byte);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

}  // namespace

int DotGraph::cluster(const std::string& label) {
  clusters_.push_back(label);
  return static_cast<int>(clusters_.size()) - 1;
}

int DotGraph::module(const std::string& label, int cluster) {
  nodes_.push_back(Node{label, cluster, false});
  return static_cast<int>(nodes_.size()) - 1;
}

int DotGraph::undefined(const std::string& name) {
  // One node a name, however many modules need it.
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].red && nodes_[i].label == name) return static_cast<int>(i);
  }
  nodes_.push_back(Node{name, -1, true});
  return static_cast<int>(nodes_.size()) - 1;
}

void DotGraph::edge(int from, int to, const std::string& label, bool red) {
  if (from < 0 || to < 0) return;
  edges_.push_back(Edge{from, to, label, red});
}

std::string DotGraph::text(const std::string& name) const {
  std::string out = "digraph " + dot_quoted(name) + " {\n";
  out += "  graph [rankdir=LR, fontname=\"Helvetica\", fontsize=11];\n";
  out += "  node [shape=box, fontname=\"Helvetica\", fontsize=10];\n";
  out += "  edge [fontname=\"Helvetica\", fontsize=9];\n";
  for (std::size_t c = 0; c < clusters_.size(); ++c) {
    std::string body;
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
      if (nodes_[n].cluster != static_cast<int>(c)) continue;
      body += "    m" + std::to_string(n) + " [label=" + dot_quoted(nodes_[n].label) + "];\n";
    }
    if (body.empty()) continue;
    out += "  subgraph cluster_" + std::to_string(c) + " {\n    label=" + dot_quoted(clusters_[c]) +
           ";\n    style=rounded;\n" + body + "  }\n";
  }
  for (std::size_t n = 0; n < nodes_.size(); ++n) {
    if (!nodes_[n].red) continue;
    out += "  m" + std::to_string(n) + " [label=" + dot_quoted(nodes_[n].label) +
           ", shape=ellipse, color=red, fontcolor=red];\n";
  }
  for (const Edge& e : edges_) {
    out += "  m" + std::to_string(e.from) + " -> m" + std::to_string(e.to);
    std::string attributes;
    if (!e.label.empty()) attributes = "label=" + dot_quoted(e.label);
    if (e.red) attributes += std::string(attributes.empty() ? "" : ", ") + "color=red";
    if (!attributes.empty()) out += " [" + attributes + "]";
    out += ";\n";
  }
  return out + "}\n";
}

DotGraph link_graph(const LinkResult& result, const std::string& objects_label) {
  DotGraph g;
  const int objects = g.cluster(objects_label);
  std::vector<int> clusters(result.libraries.size(), -1);
  std::vector<int> nodes;
  for (const LinkedModule& m : result.modules) {
    if (m.library < 0) {
      nodes.push_back(g.module(m.file, objects));
      continue;
    }
    int& c = clusters[static_cast<std::size_t>(m.library)];
    if (c < 0) c = g.cluster(m.file);
    nodes.push_back(g.module(m.name, c));
  }
  for (std::size_t m = 0; m < result.modules.size(); ++m) {
    const LinkedModule& lm = result.modules[m];
    if (lm.by >= 0) g.edge(nodes[static_cast<std::size_t>(lm.by)], nodes[m], lm.because);
  }
  for (const LinkName& u : result.undefined) {
    const int name = g.undefined(u.name);
    for (const int m : u.modules) g.edge(nodes[static_cast<std::size_t>(m)], name, "", true);
  }
  return g;
}

}  // namespace tx::cli
