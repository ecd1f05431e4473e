#include "topics/TopicScreens.h"

#include "topics/RQBrandTemplateTwoViewController.h"
#include "topics/RQBrandViewController.h"
#include "topics/RQMyAttentionViewController.h"
#include "topics/RQTopicCustomViewController.h"

void registerTopicScreens(PXMScreenRegistry& registry) {
  // RQTopicCustomViewController (custom topic) and RQTopicBrandTemplateOneController (brand of
  // template one), by "id" and "name".
  RQTopicCustomViewController::registerScreens(registry);
  // The brand of template two, by "id" and "name".
  RQBrandTemplateTwoViewController::registerScreens(registry);
  // A home section's item grid, by "id", "page_type", "cell_type", "title" and "video_count".
  RQBrandViewController::registerScreens(registry);
  // The followed topics, opened by the user centre's row.
  RQMyAttentionViewController::registerScreens(registry);
}
