/** Stand-in until the sign-in screens land: names the screen so routing can be checked. */
export function WelcomeScreen() {
  return (
    <main data-screen="welcome" style={{ padding: 24 }}>
      <h1 style={{ fontSize: 24, fontWeight: 600 }}>Velliq</h1>
    </main>
  );
}
