// The search-result snippet preview of the page inspector: lengths, pixel
// widths and whether each is out of the range a result shows well.

export interface SnippetBadge {
  text: string;
  flagged: boolean;
}

// Stored widths come from the extractor's font metrics; 0 means none was
// stored, so an average glyph width stands in.
function width(stored: number, length: number, perChar: number): number {
  return stored > 0 ? stored : Math.round(length * perChar);
}

export function titleBadge(title: string, storedPixelWidth: number): SnippetBadge {
  const n = [...title].length;
  return {
    text: `Title: ${n}/60 chars (${width(storedPixelWidth, n, 8.5)}px)`,
    flagged: n > 60 || n < 30,
  };
}

export function descriptionBadge(description: string, storedPixelWidth: number): SnippetBadge {
  const n = [...description].length;
  return {
    text: `Desc: ${n}/160 chars (${width(storedPixelWidth, n, 5.8)}px)`,
    flagged: n > 160 || n < 70,
  };
}
