[[PARAMETERS]]
// The explosion flash: a quad turned to the camera at the node's position, its side scaled by the
// first column's length, showing tile floor(tileIndex.x) of an atlas of Tile.x by Tile.y tiles (row
// by row from the top left; past the last tile it holds the last). Unlit: the fire is its own light.
float4 Tile = {4.0, 4.0, 0.0, 0.0};
float4 tileIndex = {0.0, 0.0, 0.0, 0.0};
sampler2D albedoMap = sampler_state { Address = Clamp; Filter = None; MaxAnisotropy = 1; };

[[CONTEXTS]]
context TRANSLUCENT
{
	VertexShader = compile VS_FLASH;
	PixelShader = compile FS_FLASH;
	ZWriteEnable = false;
	BlendMode = Blend;
}

[[VS_FLASH]]
uniform mat4 viewProjMat;
uniform mat4 viewMat;
uniform mat4 worldMat;
uniform vec4 Tile;
uniform vec4 tileIndex;
attribute vec3 vertPos;
attribute vec2 texCoords0;
varying vec2 tileUV;

void main()
{
	vec3 right = vec3(viewMat[0][0], viewMat[1][0], viewMat[2][0]);
	vec3 up = vec3(viewMat[0][1], viewMat[1][1], viewMat[2][1]);
	float scale = length(worldMat[0].xyz);
	vec3 world = worldMat[3].xyz + (right * vertPos.x + up * vertPos.y) * scale;
	vec2 grid = max(floor(Tile.xy + 0.5), vec2(1.0));
	float tile = clamp(floor(tileIndex.x), 0.0, grid.x * grid.y - 1.0);
	float row = floor((tile + 0.5) / grid.x);
	float column = tile - row * grid.x;
	// Image rows are stored from the bottom: the atlas's top row is at v = 1.
	tileUV = vec2((column + texCoords0.x) / grid.x, 1.0 - (row + 1.0 - texCoords0.y) / grid.y);
	gl_Position = viewProjMat * vec4(world, 1.0);
}

[[FS_FLASH]]
precision highp float;
uniform sampler2D albedoMap;
varying vec2 tileUV;

void main()
{
	vec4 texel = texture2D(albedoMap, tileUV, -16.0);
	if (texel.a < 0.02)
		discard;
	gl_FragColor = texel;
}
