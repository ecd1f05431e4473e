#pragma once

class PXMScreenRegistry;

// Registers the topic and brand pages: the custom topic page and the template-one brand page,
// the template-two brand page, a home section's item grid and the followed topics.
void registerTopicScreens(PXMScreenRegistry& registry);
