// Text of a web page for sharing: htmlToText over a 2 MB article page (paragraphs of Chinese
// and Latin text, links, lists, tables, scripts and styles), as the in-app browser's share
// button asks for it. Target: under 50 ms per page in a Release build.

#include <benchmark/benchmark.h>

#include <string>

#include "kit/services/PageText.h"

namespace {

std::string makePage(size_t bytes) {
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>文章</title>"
      "<style>body{margin:0}.a{color:#333}</style>"
      "<script>window.dataLayer=[];function f(a){return a*2}</script></head><body>"
      "<header><nav><ul><li><a href=\"/\">首页</a></li><li><a href=\"/v\">视频</a></li></ul></nav>"
      "</header><main><article><h1>虚拟现实头显评测：沉浸感与舒适度</h1>";
  int n = 0;
  while (html.size() < bytes) {
    ++n;
    html += "<h2>第" + std::to_string(n) + "节 显示与光学</h2>";
    html +=
        "<p class=\"a\">这一代头显的 <b>分辨率</b> 提升到单眼 1832 × 1920，"
        "透镜的畸变校正也更加细致，<a href=\"/item/" +
        std::to_string(n) +
        "\">详情</a>。The field of view is about 100 degrees &amp; the refresh rate 90 Hz."
        "</p>\n<p>长时间佩戴时，面罩的   压力分布\n\t和重量平衡决定了舒适度。</p>";
    html += "<ul><li>重量：503 克</li><li>刷新率：90 Hz</li><li>视场角：100°</li></ul>";
    html +=
        "<table><tr><th>项目</th><th>数值</th></tr><tr><td>延迟</td><td>20 ms</td></tr></table>";
    html += "<div class=\"ad\"><script>var s" + std::to_string(n) +
            "='ignored text';</script><img src=\"/i/" + std::to_string(n) +
            ".jpg\" alt=\"\"></div>";
  }
  html += "</article></main><footer><p>版权所有</p></footer></body></html>";
  return html;
}

void BM_HtmlToText2MB(benchmark::State& state) {
  const std::string page = makePage(2 * 1024 * 1024);
  size_t chars = 0;
  for (auto _ : state) {
    std::string text = kit::htmlToText(page);
    chars = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["page_bytes"] = static_cast<double>(page.size());
  state.counters["text_bytes"] = static_cast<double>(chars);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_HtmlToText2MB)->Unit(benchmark::kMillisecond);

}  // namespace
