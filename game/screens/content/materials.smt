<Materials>
  <!-- The game screens' material library, loaded by the game state for the time of a game. The screens draw
       their documents with the GUI's own materials and the golf play brings its own library
       (content/materials/golf.smt), so it holds no material yet. -->
</Materials>
