// Copying a text to the clipboard and saving one as a file.
import { saveFile } from './client';

export async function copyText(text: string, failure = 'Failed to copy to clipboard'): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch (err) {
    console.error(`${failure}:`, err);
    alert(failure);
  }
}

export function saveText(text: string, name: string, type: string) {
  const a = document.createElement('a');
  const url = URL.createObjectURL(new Blob([text], { type }));
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

export { saveFile };
